#pragma once

#include <QIODevice>

#include <memory>
#include <string>

namespace vellumine::host {

class PathThreads;

// An open local file as the asset: scheme hands it to the engine. The engine reads and seeks it on its
// own IO thread (byte ranges: video and audio seek), which every window's page needs; so the file
// itself is read here on the path threads, a piece at a time, and the engine is told when a piece is
// in. A read that stalls on a hung mount holds only this request's picture.
class AssetFile : public QIODevice {
public:
    static constexpr qint64 kPieceBytes = 256 * 1024;

    // Takes FD, open for reading, of a regular file of SIZE bytes at PATH; read on THREADS as work
    // for PATH, and closed there too. Opens itself for reading. GUI thread.
    AssetFile(int fd, qint64 size, std::string path, PathThreads &threads);
    ~AssetFile() override;

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool atEnd() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace vellumine::host
