#pragma once
// mMail's own file handling, shared by its decoders.
#include <QByteArray>

namespace mMailFiles {

// Opens a new temporary file beside path (a hidden ".<name>.part<random>" in the same folder,
// so a rename moves it over path) for writing, with mode 0644 whatever the umask says. The
// descriptor, with its name in *temp; -1 with errno set when none can be made.
int OpenBeside(const QByteArray& path, QByteArray* temp);

} // namespace mMailFiles
