#include "foundation/m_Pipe_Unix.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/m_DateTime.h"

TPipeUnix::TPipeUnix(const std::string& folder, bool client, uint16_t node)
    : Node(node), Client(client ? 1 : 0), Folder(folder) {}

TPipeUnix::~TPipeUnix() {
    if (Connected) DISCONNECT();
    if (Descriptor >= 0) close(Descriptor);
}

std::string TPipeUnix::PipeName() const {
    std::string path = Folder;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "kelvox_" + std::to_string(Node);
}

bool TPipeUnix::OpenFifo() {
    // Without a folder there is no safe place for the FIFO.
    if (Folder.empty()) return false;
    // Read and write: the open never waits for the other side, and the
    // descriptor stays valid whoever comes and goes. Non-blocking, so that a
    // full FIFO nobody drains never holds up the node.
    int fd = open(PipeName().c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        close(fd);
        return false;
    }
    Descriptor = fd;
    return true;
}

bool TPipeUnix::CREATEPIPE() {
    Client = 0;
    if (Descriptor >= 0) {
        close(Descriptor);
        Descriptor = -1;
        Connected = 0;
    }
    if (Folder.empty()) return false;
    struct stat st {};
    if (lstat(PipeName().c_str(), &st) != 0 && errno == ENOENT) mkfifo(PipeName().c_str(), 0600);
    return OpenFifo();
}

bool TPipeUnix::WAITFORPIPE(int32_t /*timeout*/) {
    Connected = Descriptor >= 0 ? 1 : 0;
    return Connected;
}

bool TPipeUnix::CONNECTPIPE(int32_t timeout) {
    Client = 1;
    if (Descriptor >= 0) {
        close(Descriptor);
        Descriptor = -1;
    }
    Connected = 0;
    int32_t timer = TIMERSET(timeout);
    for (;;) {
        if (OpenFifo()) break;
        if (TIMERUP(timer)) break;
        WAITMS(20);
    }
    Connected = Descriptor >= 0 ? 1 : 0;
    return Connected;
}

bool TPipeUnix::DATAWAITING() {
    if (Descriptor < 0) return false;
    struct pollfd p {};
    p.fd = Descriptor;
    p.events = POLLIN;
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void TPipeUnix::SENDTOPIPE(const void* data, int32_t length) {
    if (!Connected || length <= 0) return;
    ssize_t n;
    do n = write(Descriptor, data, static_cast<std::size_t>(length));
    while (n < 0 && errno == EINTR);
    // A full FIFO means nobody reads: that output is simply lost.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) DISCONNECT();
}

void TPipeUnix::READFROMPIPE(void* buffer, int32_t size, int32_t& count) {
    count = 0;
    if (!Connected || size <= 0) return;
    ssize_t n;
    do n = read(Descriptor, buffer, static_cast<std::size_t>(size));
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;  // nothing yet
        DISCONNECT();
        count = -1;
        return;
    }
    count = static_cast<int32_t>(n);
}

void TPipeUnix::DISCONNECT() {
    if (Descriptor >= 0) {
        close(Descriptor);
        Descriptor = -1;
        Connected = 0;
    }
}
