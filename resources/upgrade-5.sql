-- Catalogue version 5: a web file's type is the text after the last dot of its
-- file name (the last path component), so "email.mime.html" and
-- "whatsnew/3.11.html" are pages. Rows recorded before took the text after the
-- first dot and are mended here. The file name is what follows the last "/";
-- rtrim(x, <x without its dots>) leaves x up to and including its last dot.
UPDATE RetrievedWebFiles SET FileType =
  CASE WHEN instr(substr(FullPathname, length(rtrim(FullPathname, replace(FullPathname, '/', ''))) + 1), '.') = 0 THEN '' ELSE substr(substr(FullPathname, length(rtrim(FullPathname, replace(FullPathname, '/', ''))) + 1), length(rtrim(substr(FullPathname, length(rtrim(FullPathname, replace(FullPathname, '/', ''))) + 1), replace(substr(FullPathname, length(rtrim(FullPathname, replace(FullPathname, '/', ''))) + 1), '.', ''))) + 1) END
WHERE FullPathname IS NOT NULL;
