#pragma once

#include "platform/Service.h"

#include <QByteArray>
#include <QString>

// Files held in memory only, for a reader that wants a file name (Qt's settings): nothing is
// written to a folder, so no full or locked temporary folder stands in the way, and nothing is
// left behind when the process ends, however it ends.
namespace platform {

class MemoryFiles
{
public:
    virtual ~MemoryFiles() = default;
    // A new file holding exactly bytes: its handle, or -1 with *error saying why when it
    // cannot be made or filled whole.
    virtual int create(const QByteArray &bytes, QString *error) = 0;
    // The name under which the file of an open handle can be opened again.
    virtual QString name(int handle) const = 0;
    virtual void close(int handle) = 0;
};

// Anonymous memory files (memfd), named through /proc/self/fd.
class MemfdFiles : public MemoryFiles
{
public:
    int create(const QByteArray &bytes, QString *error) override;
    QString name(int handle) const override;
    void close(int handle) override;
};

// The memory files in force; memfd unless a test installed others.
extern Service<MemoryFiles> memoryFiles;

} // namespace platform
