#include "host/asset_file.h"

#include "host/path_threads.h"
#include "host/services/descriptor_read.h"

#include <QMetaObject>

#include <algorithm>
#include <cstring>
#include <mutex>

#include <unistd.h>

namespace vellumine::host {

// Shared with the piece being read, which may outlast the device.
struct AssetFile::State {
    State(int fd, qint64 size, std::string path, PathThreads &threads)
        : fd(fd), size(size), path(std::move(path)), threads(threads)
    {
    }
    ~State() { ::close(fd); }

    // Reads the piece at OFFSET on the path threads; the caller holds the lock.
    void readPiece(const std::shared_ptr<State> &self, qint64 offset);

    const int fd;
    const qint64 size;
    const std::string path;
    PathThreads &threads;

    std::mutex mutex;
    AssetFile *device = nullptr; // null once the engine is done with it
    qint64 pieceAt = 0;
    QByteArray piece;
    bool reading = false;
    int error = 0;
    qint64 end; // the file's end as found: before SIZE when it was cut short meanwhile
};

void AssetFile::State::readPiece(const std::shared_ptr<State> &self, qint64 offset)
{
    reading = true;
    threads.start({path}, [self, offset] {
        int failure = 0;
        const std::size_t wanted = std::size_t(std::min(kPieceBytes, self->size - offset));
        std::string bytes = readAt(self->fd, std::uint64_t(offset), wanted, &failure);
        const std::lock_guard lock(self->mutex);
        self->reading = false;
        self->error = failure;
        if (!failure && bytes.size() < wanted)
            self->end = offset + qint64(bytes.size());
        self->pieceAt = offset;
        self->piece = QByteArray(bytes.data(), qsizetype(bytes.size()));
        // The engine waits for this, on its own thread, once told through the device's own.
        if (self->device)
            QMetaObject::invokeMethod(self->device, [device = self->device] { emit device->readyRead(); }, Qt::QueuedConnection);
    }, PathEffect::Looks);
}

AssetFile::AssetFile(int fd, qint64 size, std::string path, PathThreads &threads)
    : state_(std::make_shared<State>(fd, size, std::move(path), threads))
{
    state_->device = this;
    state_->end = size;
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

AssetFile::~AssetFile()
{
    {
        const std::lock_guard lock(state_->mutex);
        state_->device = nullptr;
    }
    // Closing a file on a hung mount may wait too: it is let go on the path threads, after its reads.
    PathThreads &threads = state_->threads;
    const std::string path = state_->path;
    threads.start({path}, [state = std::move(state_)]() mutable { state.reset(); }, PathEffect::Looks);
}

qint64 AssetFile::size() const
{
    return state_->size;
}

bool AssetFile::atEnd() const
{
    const std::lock_guard lock(state_->mutex);
    return pos() >= state_->end;
}

qint64 AssetFile::readData(char *data, qint64 maxSize)
{
    const std::lock_guard lock(state_->mutex);
    if (state_->error) {
        setErrorString(QString::fromLocal8Bit(std::strerror(state_->error)));
        return -1;
    }
    const qint64 at = pos();
    if (at >= state_->end || maxSize <= 0)
        return 0;
    const qint64 inPiece = at - state_->pieceAt;
    if (inPiece >= 0 && inPiece < state_->piece.size()) {
        const qint64 count = std::min(maxSize, state_->piece.size() - inPiece);
        std::memcpy(data, state_->piece.constData() + inPiece, std::size_t(count));
        return count;
    }
    // Nothing here yet: the engine hears readyRead once the piece is in.
    if (!state_->reading)
        state_->readPiece(state_, at);
    return 0;
}

qint64 AssetFile::writeData(const char *, qint64)
{
    return -1;
}

} // namespace vellumine::host
