-- Wendrin catalogue.
-- Names (titles, extensions, categories, keywords, server, group and
-- connection names) compare without regard to letter case, local paths,
-- addresses and message ids compare exactly. Yes/no columns hold 0 or 1,
-- dates are 'YYYY-MM-DD', times 'HH:MM:SS'. Statements end with a
-- semicolon at the end of a line, so the loader can split them there.

-- One row per project: its limits, news and search options, and the
-- outcome of the last run of each retrieval component.
CREATE TABLE Projects (
    ProjectID INTEGER PRIMARY KEY AUTOINCREMENT,
    Title TEXT COLLATE NOCASE,
    StartDate TEXT,
    StartTime TEXT,
    LastUpdatedDate TEXT,
    LastUpdatedTime TEXT,
    Status TEXT,
    SourceTypeID INTEGER,
    WebElapsedTime REAL,
    NewsElapsedTime REAL,
    SearchElapsedTime REAL,
    WebNumberFilesRetrieved INTEGER,
    WebNumberBytesRetrieved INTEGER,
    NewsNumberFilesRetrieved INTEGER,
    NewsNumberBytesRetrieved INTEGER,
    SearchNumberFilesRetrieved INTEGER,
    SearchNumberBytesRetrieved INTEGER,
    Limit_Files INTEGER,
    Limit_HTML INTEGER,
    Limit_FileSize INTEGER,
    Limit_TotalFiles INTEGER,
    Limit_Files_Checked INTEGER DEFAULT 0,
    Limit_HTML_Checked INTEGER DEFAULT 0,
    Limit_FileSize_Checked INTEGER DEFAULT 0,
    Limit_TotalFiles_Checked INTEGER DEFAULT 0,
    Search_Subject_Checked INTEGER DEFAULT 0,
    Search_Article_Checked INTEGER DEFAULT 0,
    Search_From_Checked INTEGER DEFAULT 0,
    DiscardBodies INTEGER DEFAULT 0,
    DiscardAttachments INTEGER DEFAULT 0,
    DiscardNoAttachments INTEGER DEFAULT 0,
    RetrieveGraphics INTEGER DEFAULT 0,
    SummaryOutput INTEGER DEFAULT 0,
    -- Stays NULL until the search-engines page saves the project.
    MaxSearchResults INTEGER
);

-- The websites a project spiders, with their depth, refresh mode, login
-- and the stamp of their last completed retrieval.
CREATE TABLE Websites (
    WebSiteID INTEGER PRIMARY KEY AUTOINCREMENT,
    ProjectID INTEGER,
    WebSite TEXT,
    Levels INTEGER,
    Refresh INTEGER,
    UserName TEXT,
    Password TEXT,
    LastUpdatedDate TEXT,
    LastUpdatedTime TEXT
);

CREATE INDEX idx_Websites_ProjectID ON Websites (ProjectID);

-- A project's keyword queries, as the user typed them.
CREATE TABLE Keywords (
    KeywordID INTEGER PRIMARY KEY AUTOINCREMENT,
    ProjectID INTEGER,
    Keyword TEXT COLLATE NOCASE,
    "Case" INTEGER DEFAULT 0
);

CREATE INDEX idx_Keywords_ProjectID ON Keywords (ProjectID);

-- File names a project fetches wherever they are linked, and attachment
-- names it takes.
CREATE TABLE FilesToDownload (
    ProjectID INTEGER,
    FileName TEXT
);

CREATE INDEX idx_FilesToDownload_ProjectID ON FilesToDownload (ProjectID);

-- Attachment names a project drops.
CREATE TABLE FilesToExclude (
    ProjectID INTEGER,
    FileName TEXT
);

CREATE INDEX idx_FilesToExclude_ProjectID ON FilesToExclude (ProjectID);

-- The file types chosen for a project.
CREATE TABLE SelectedFileTypes (
    ProjectID INTEGER,
    FileTypeID INTEGER
);

CREATE INDEX idx_SelectedFileTypes_ProjectID ON SelectedFileTypes (ProjectID);

CREATE INDEX idx_SelectedFileTypes_FileTypeID ON SelectedFileTypes (FileTypeID);

-- The newsgroups chosen for a project, each on its news server.
CREATE TABLE SelectedNewsgroups (
    ProjectID INTEGER,
    NewsServerID INTEGER,
    NewsGroupID INTEGER
);

CREATE INDEX idx_SelectedNewsgroups_ProjectID ON SelectedNewsgroups (ProjectID);

CREATE INDEX idx_SelectedNewsgroups_Group ON SelectedNewsgroups (NewsServerID, NewsGroupID);

CREATE INDEX idx_SelectedNewsgroups_NewsGroupID ON SelectedNewsgroups (NewsGroupID);

-- The search engines chosen for a project.
CREATE TABLE SelectedSearchEngines (
    ProjectID INTEGER,
    SearchEngineID INTEGER
);

CREATE INDEX idx_SelectedSearchEngines_ProjectID ON SelectedSearchEngines (ProjectID);

CREATE INDEX idx_SelectedSearchEngines_SearchEngineID ON SelectedSearchEngines (SearchEngineID);

-- File-type categories the user sees. The built-in "Other" (id 0) is not
-- a row.
CREATE TABLE FileTypeCategories (
    CatID INTEGER PRIMARY KEY AUTOINCREMENT,
    Category TEXT COLLATE NOCASE
);

CREATE INDEX idx_FileTypeCategories_Category ON FileTypeCategories (Category);

-- Known extensions (without the dot) and the category each belongs to.
CREATE TABLE FileType (
    FileTypeID INTEGER PRIMARY KEY AUTOINCREMENT,
    FileType TEXT COLLATE NOCASE,
    CatID INTEGER
);

CREATE INDEX idx_FileType_FileType ON FileType (FileType);

CREATE INDEX idx_FileType_CatID ON FileType (CatID);

-- Every web page or file stored from a website: one row per local path and
-- website, since websites whose hosts give one site label, and one host in
-- several projects, share a mirror folder.
CREATE TABLE RetrievedWebFiles (
    ProjectID INTEGER,
    SourceType INTEGER,
    SourceID INTEGER,
    FileType TEXT COLLATE NOCASE,
    FullPathname TEXT,
    Title TEXT COLLATE NOCASE,
    URL TEXT,
    FileLength INTEGER,
    FirstFile INTEGER DEFAULT 0
);

CREATE UNIQUE INDEX idx_RetrievedWebFiles_Path_Source ON RetrievedWebFiles (FullPathname, ProjectID, SourceType, SourceID);

CREATE INDEX idx_RetrievedWebFiles_Source ON RetrievedWebFiles (ProjectID, SourceType, SourceID);

-- Work table: the web files seen by the website retrievals in progress,
-- used at the end of a website to find the files it no longer has.
CREATE TABLE TempFileCompare (
    ProjectID INTEGER,
    SourceType INTEGER,
    SourceID INTEGER,
    FileType TEXT COLLATE NOCASE,
    FullPathname TEXT,
    Title TEXT COLLATE NOCASE,
    URL TEXT,
    FileLength INTEGER,
    FirstFile INTEGER DEFAULT 0
);

CREATE INDEX idx_TempFileCompare_FullPathname ON TempFileCompare (FullPathname);

CREATE INDEX idx_TempFileCompare_Source ON TempFileCompare (ProjectID, SourceType, SourceID);

-- The news articles stored for a project.
CREATE TABLE RetrievedArticles (
    ProjectID INTEGER,
    NewsServerID INTEGER,
    NewsgroupID INTEGER,
    MessageID TEXT,
    ArticleIndex INTEGER
);

CREATE INDEX idx_RetrievedArticles_Project ON RetrievedArticles (ProjectID, NewsServerID, NewsgroupID);

CREATE INDEX idx_RetrievedArticles_Group ON RetrievedArticles (NewsServerID, NewsgroupID);

CREATE INDEX idx_RetrievedArticles_ArticleIndex ON RetrievedArticles (ArticleIndex);

CREATE INDEX idx_RetrievedArticles_MessageID ON RetrievedArticles (MessageID);

-- Work table: every link queued on a host while its website is being
-- retrieved, so that no link is queued twice.
CREATE TABLE Pages (
    HostName TEXT COLLATE NOCASE,
    URL TEXT
);

CREATE INDEX idx_Pages_Host_URL ON Pages (HostName, URL);

-- Work table: directory links of saved pages whose local file name was
-- not known when the page was saved, resolved at the end of the website.
CREATE TABLE UnresolvedLinks (
    HostName TEXT COLLATE NOCASE,
    OriginalFileName TEXT,
    OriginalLink TEXT,
    ResolvedFileName TEXT
);

CREATE INDEX idx_UnresolvedLinks_Host_Link ON UnresolvedLinks (HostName, OriginalLink);

CREATE INDEX idx_UnresolvedLinks_Host_Page ON UnresolvedLinks (HostName, OriginalFileName);

CREATE INDEX idx_UnresolvedLinks_OriginalLink ON UnresolvedLinks (OriginalLink);

-- The news servers the user configured. Rows are never removed: deleting
-- a server only sets Disabled. The password is kept protected.
CREATE TABLE NewsServers (
    NewsServerID INTEGER PRIMARY KEY AUTOINCREMENT,
    NewsServer TEXT COLLATE NOCASE,
    Port INTEGER,
    RequiresLogon INTEGER DEFAULT 0,
    UserName TEXT,
    Password TEXT,
    Disabled INTEGER DEFAULT 0,
    UseTLS INTEGER DEFAULT 0
);

CREATE INDEX idx_NewsServers_NewsServer ON NewsServers (NewsServer);

-- The newsgroups known on each server.
CREATE TABLE NewsGroups (
    NewsGroupID INTEGER PRIMARY KEY AUTOINCREMENT,
    NewsServerID INTEGER,
    NewsGroup TEXT COLLATE NOCASE,
    TotalArticles INTEGER,
    Subscribed INTEGER DEFAULT 0
);

CREATE INDEX idx_NewsGroups_Server_Group ON NewsGroups (NewsServerID, NewsGroup);

-- Groups a server announced as new since the last check, until they are
-- merged into NewsGroups.
CREATE TABLE NewNewsGroups (
    NewsServerID INTEGER,
    NewsGroup TEXT COLLATE NOCASE,
    TotalArticles INTEGER
);

CREATE INDEX idx_NewNewsGroups_Server_Group ON NewNewsGroups (NewsServerID, NewsGroup);

-- One overview header per article fetched from a group.
CREATE TABLE GroupHeaders (
    NewsServerID INTEGER,
    NewsGroupID INTEGER,
    ArticleNumber INTEGER,
    Subject TEXT COLLATE NOCASE,
    "From" TEXT,
    "Date" TEXT,
    MessageID TEXT,
    Reply TEXT,
    ArticleSize INTEGER,
    Lines INTEGER,
    Read INTEGER DEFAULT 0
);

-- A header is stored once per article number of a group on a server: a
-- fetch that asks again for the highest stored number adds nothing.
CREATE UNIQUE INDEX idx_GroupHeaders_Article ON GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber);

CREATE INDEX idx_GroupHeaders_Group_Article ON GroupHeaders (NewsGroupID, ArticleNumber);

CREATE INDEX idx_GroupHeaders_Group_Subject ON GroupHeaders (NewsGroupID, Subject);

CREATE INDEX idx_GroupHeaders_MessageID ON GroupHeaders (MessageID);

CREATE INDEX idx_GroupHeaders_Reply ON GroupHeaders (Reply);

-- One row per article stored on disk: the article text file and its
-- decoded attachment.
CREATE TABLE Articles (
    "Index" INTEGER PRIMARY KEY AUTOINCREMENT,
    NewsGroupID INTEGER,
    NewsServerID INTEGER,
    ArticleNumber INTEGER,
    Organization TEXT,
    ArticleFileName TEXT,
    "Time" TEXT,
    AttachmentFileName TEXT,
    Extension TEXT COLLATE NOCASE
);

CREATE INDEX idx_Articles_Group_Article ON Articles (NewsGroupID, ArticleNumber, NewsServerID);

CREATE INDEX idx_Articles_Server_Group ON Articles (NewsServerID, NewsGroupID);

-- Categories under which the project editor lists the search engines.
CREATE TABLE SearchEngineCategories (
    CategoryID INTEGER PRIMARY KEY,
    Category TEXT COLLATE NOCASE
);

-- The web search engines a project can query: the host their requests go
-- to and the text put before and after the query in the request address.
CREATE TABLE SearchEngines (
    SearchEngineID INTEGER PRIMARY KEY,
    CategoryID INTEGER,
    Name TEXT COLLATE NOCASE,
    Address TEXT,
    Prefix TEXT,
    Suffix TEXT,
    AllowLocalLinks INTEGER DEFAULT 0
);

CREATE INDEX idx_SearchEngines_CategoryID ON SearchEngines (CategoryID);

-- Site labels whose result links an engine's answers must not follow.
CREATE TABLE IgnoredDomains (
    SearchEngine INTEGER,
    DomainName TEXT
);

CREATE INDEX idx_IgnoredDomains_SearchEngine ON IgnoredDomains (SearchEngine);

-- One row per stored search result page, with its summary page.
CREATE TABLE SearchEngineResults (
    SearchEnginesFound INTEGER PRIMARY KEY AUTOINCREMENT,
    ProjectID INTEGER,
    QueryID INTEGER,
    URL TEXT,
    FileName TEXT,
    SummaryFileName TEXT,
    Title TEXT COLLATE NOCASE,
    DateReceived TEXT,
    TimeReceived TEXT,
    InCurrentProject INTEGER DEFAULT 0
);

CREATE INDEX idx_SearchEngineResults_URL ON SearchEngineResults (URL);

CREATE INDEX idx_SearchEngineResults_Query ON SearchEngineResults (ProjectID, QueryID);

CREATE INDEX idx_SearchEngineResults_QueryID ON SearchEngineResults (QueryID);

CREATE INDEX idx_SearchEngineResults_FileName ON SearchEngineResults (FileName);

CREATE INDEX idx_SearchEngineResults_SummaryFileName ON SearchEngineResults (SummaryFileName);

-- Which engines returned a stored search result, and for which query.
CREATE TABLE SearchEnginesFound (
    SearchEnginesFound INTEGER,
    SearchEngineID INTEGER,
    QueryID INTEGER
);

CREATE INDEX idx_SearchEnginesFound_Result ON SearchEnginesFound (SearchEnginesFound);

CREATE INDEX idx_SearchEnginesFound_QueryID ON SearchEnginesFound (QueryID);

-- The pictures stored for a project's search result pages, by address, so
-- that a picture met again on a later run replaces its own file instead of
-- being stored once more under another name.
CREATE TABLE SearchResultPictures (
    ProjectID INTEGER,
    URL TEXT,
    FileName TEXT
);

CREATE UNIQUE INDEX idx_SearchResultPictures_URL ON SearchResultPictures (ProjectID, URL);

-- A project's schedule: at most one row per project, named by the
-- project id in decimal digits.
CREATE TABLE ScheduledEvents (
    EventID INTEGER PRIMARY KEY AUTOINCREMENT,
    EventName TEXT COLLATE NOCASE,
    EventDescription TEXT COLLATE NOCASE,
    ScheduledTime TEXT,
    ScheduledDate TEXT,
    MinutesBetweenEvents INTEGER,
    DayOfMonth INTEGER,
    OriginalDayOfMonth INTEGER,
    SystemEvent INTEGER DEFAULT 0,
    RecockEvent INTEGER DEFAULT 0,
    EventType INTEGER
);

CREATE INDEX idx_ScheduledEvents_EventName ON ScheduledEvents (EventName);

-- Dial-up connections the user confirmed, with the program's own login
-- for each when the connection's saved one is not used. The password is
-- kept protected.
CREATE TABLE RAS (
    Connection TEXT COLLATE NOCASE,
    UseDefault INTEGER DEFAULT 0,
    UserName TEXT,
    Password TEXT
);

CREATE INDEX idx_RAS_Connection ON RAS (Connection);
