-- Catalogue version 6: news servers on today's ports and with TLS. The Port
-- column already holds any whole number; the program now keeps 1 to 65535 in
-- it instead of 1 to 255, so the rows stay as they are. UseTLS (0/1) selects
-- a connection encrypted from its start; every server stored so far is plain.
ALTER TABLE NewsServers ADD COLUMN UseTLS INTEGER DEFAULT 0;
