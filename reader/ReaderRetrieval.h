#pragma once
#include <QList>
#include <QString>

#include "ArticlePipeline.h"

class frmNewsReader;
class mMail;

// One run of the news reader's article retrieval: the selected headers are
// fetched one after another from the group the run began on, a part of a
// multi-part post brings the whole post, and each stored article is shown.
// Drives the shared article pipeline.
class ReaderRetrieval final : public UseNetModule::ArticlePipelineDriver {
public:
    ReaderRetrieval(frmNewsReader& reader, mMail& decoder);

    void Run();

    QString FetchArticle(qint32 articleNumber, const QString& label, bool makeFile) override;
    NewsControl* Control() override;
    QString PartLabel(int k, int n) override;
    bool AfterPart() override;
    bool AttachmentWritten(const QString& path, bool written) override;
    void ShowStatus(const QString& text) override;

private:
    enum class Fetched { Came, TimedOut, Refused, Stopped, Closing };
    Fetched Retrieve(qint32 articleNumber, const QString& status);
    // Received: read mark, red row, out of the queue.
    void Received(qint32 articleNumber);
    void PaintRow(qint32 articleNumber, bool red);
    bool IsRead(qint32 articleNumber) const;
    void Reconnect();
    bool Single(qint32 articleNumber, qint32* index);
    // False ends the run.
    bool Post(qint32 articleNumber, const QString& subject, qint32* index);

    frmNewsReader& reader_;
    mMail& decoder_;
    qint32 serverId_ = 0;
    qint32 groupId_ = 0;
    QString group_;
    Fetched last_ = Fetched::TimedOut;
    // The control's text for the first article of the run that did not come whole.
    QString failure_;
    // While a post's parts come in: their read marks wait until the post is
    // kept, so a stopped post leaves none.
    bool inPost_ = false;
    QList<qint32> postParts_;
};
