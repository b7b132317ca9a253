-- Catalogue version 3: one GroupHeaders row per article number of a group on
-- a server. Earlier header fetches stored the highest number again on every
-- run; the first copy of each stays.
DELETE FROM GroupHeaders WHERE rowid NOT IN (SELECT MIN(rowid) FROM GroupHeaders GROUP BY NewsServerID, NewsGroupID, ArticleNumber);
DROP INDEX IF EXISTS idx_GroupHeaders_Article;
CREATE UNIQUE INDEX idx_GroupHeaders_Article ON GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber);
