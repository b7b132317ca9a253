-- Default rows of a new catalogue.
-- File-type categories. WebPages must be category 1: the projects window
-- lists that category by page title and address.
INSERT INTO FileTypeCategories (CatID, Category) VALUES (1, 'WebPages');
INSERT INTO FileTypeCategories (CatID, Category) VALUES (2, 'Images');
INSERT INTO FileTypeCategories (CatID, Category) VALUES (3, 'Audio');
INSERT INTO FileTypeCategories (CatID, Category) VALUES (4, 'Video');
INSERT INTO FileTypeCategories (CatID, Category) VALUES (5, 'Applications');
INSERT INTO FileTypeCategories (CatID, Category) VALUES (6, 'Text');

-- Common extensions of each category. The page extensions are the ones
-- the web engine fetches and parses as pages.

-- WebPages
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (1, 'htm', 1);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (2, 'html', 1);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (3, 'shtml', 1);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (4, 'asp', 1);

-- Images
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (5, 'jpg', 2);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (6, 'jpeg', 2);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (7, 'jpe', 2);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (8, 'gif', 2);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (9, 'png', 2);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (10, 'bmp', 2);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (11, 'tif', 2);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (12, 'tiff', 2);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (13, 'ico', 2);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (14, 'svg', 2);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (15, 'webp', 2);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (16, 'pcx', 2);

-- Audio
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (17, 'mp3', 3);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (18, 'wav', 3);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (19, 'mid', 3);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (20, 'midi', 3);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (21, 'au', 3);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (22, 'snd', 3);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (23, 'aif', 3);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (24, 'aiff', 3);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (25, 'ra', 3);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (26, 'ram', 3);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (27, 'wma', 3);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (28, 'ogg', 3);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (29, 'flac', 3);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (30, 'm4a', 3);

-- Video
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (31, 'avi', 4);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (32, 'mpg', 4);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (33, 'mpeg', 4);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (34, 'mpe', 4);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (35, 'mov', 4);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (36, 'qt', 4);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (37, 'asf', 4);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (38, 'wmv', 4);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (39, 'mp4', 4);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (40, 'm4v', 4);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (41, 'mkv', 4);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (42, 'webm', 4);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (43, 'flv', 4);

-- Applications
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (44, 'exe', 5);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (45, 'msi', 5);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (46, 'zip', 5);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (47, 'gz', 5);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (48, 'tgz', 5);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (49, 'tar', 5);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (50, 'bz2', 5);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (51, 'xz', 5);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (52, 'rar', 5);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (53, '7z', 5);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (54, 'arj', 5);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (55, 'lzh', 5);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (56, 'cab', 5);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (57, 'jar', 5);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (58, 'deb', 5);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (59, 'rpm', 5);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (60, 'dmg', 5);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (61, 'iso', 5);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (62, 'hqx', 5);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (63, 'sit', 5);

-- Text
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (64, 'txt', 6);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (65, 'text', 6);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (66, 'doc', 6);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (67, 'rtf', 6);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (68, 'pdf', 6);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (69, 'ps', 6);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (70, 'csv', 6);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (71, 'xml', 6);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (72, 'css', 6);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (73, 'js', 6);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (74, 'log', 6);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (75, 'nfo', 6);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (76, 'diz', 6);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (77, 'md', 6);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (78, 'woff', 6);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (79, 'woff2', 6);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (80, 'ttf', 6);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (81, 'otf', 6);
INSERT INTO FileType (FileTypeID, FileType, CatID) VALUES (82, 'eot', 6);

-- Search engines. Both answer a plain GET of the request address with a page
-- the server makes itself, whose result links point straight at the pages
-- found. A request address is Address, "/", Prefix, the query, Suffix.
INSERT INTO SearchEngineCategories (CategoryID, Category) VALUES (1, 'General');
INSERT INTO SearchEngines (SearchEngineID, CategoryID, Name, Address, Prefix, Suffix, AllowLocalLinks)
    VALUES (1, 1, 'Mojeek', 'https://www.mojeek.com', 'search?q=', '', 0);
INSERT INTO SearchEngines (SearchEngineID, CategoryID, Name, Address, Prefix, Suffix, AllowLocalLinks)
    VALUES (2, 1, 'Wiby', 'https://wiby.me', '?q=', '', 0);
