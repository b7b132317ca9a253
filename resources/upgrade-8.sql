-- Catalogue version 8: the fonts a stylesheet loads are file types a project
-- can select, beside the stylesheets and scripts themselves, so that a stored
-- page reads offline as it looks online. A type the user already added is
-- left as it is.
INSERT INTO FileType (FileType, CatID) SELECT 'woff', 6 WHERE NOT EXISTS (SELECT 1 FROM FileType WHERE FileType = 'woff');
INSERT INTO FileType (FileType, CatID) SELECT 'woff2', 6 WHERE NOT EXISTS (SELECT 1 FROM FileType WHERE FileType = 'woff2');
INSERT INTO FileType (FileType, CatID) SELECT 'ttf', 6 WHERE NOT EXISTS (SELECT 1 FROM FileType WHERE FileType = 'ttf');
INSERT INTO FileType (FileType, CatID) SELECT 'otf', 6 WHERE NOT EXISTS (SELECT 1 FROM FileType WHERE FileType = 'otf');
INSERT INTO FileType (FileType, CatID) SELECT 'eot', 6 WHERE NOT EXISTS (SELECT 1 FROM FileType WHERE FileType = 'eot');
INSERT INTO FileType (FileType, CatID) SELECT 'svg', 2 WHERE NOT EXISTS (SELECT 1 FROM FileType WHERE FileType = 'svg');
