-- Catalogue version 2: RetrievedWebFiles holds one row per local path and
-- website (a mirror folder can be shared), no longer one per local path.
DROP INDEX IF EXISTS idx_RetrievedWebFiles_FullPathname;
CREATE UNIQUE INDEX IF NOT EXISTS idx_RetrievedWebFiles_Path_Source ON RetrievedWebFiles (FullPathname, ProjectID, SourceType, SourceID);
