-- Catalogue version 4: RetrievedWebFiles keeps only the indexes its lookups
-- use (by local path, and by project and source). One on SourceID alone and
-- one on FileType served no lookup and cost a write of their own for every
-- file a run catalogues.
DROP INDEX IF EXISTS idx_RetrievedWebFiles_SourceID;
DROP INDEX IF EXISTS idx_RetrievedWebFiles_FileType;
