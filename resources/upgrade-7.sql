-- Catalogue version 7: the pictures stored for a project's search result
-- pages, by address, so that a later run replaces a picture in place
-- instead of storing another copy of it under a new name.
CREATE TABLE IF NOT EXISTS SearchResultPictures (
    ProjectID INTEGER,
    URL TEXT,
    FileName TEXT
);

CREATE UNIQUE INDEX IF NOT EXISTS idx_SearchResultPictures_URL ON SearchResultPictures (ProjectID, URL);
