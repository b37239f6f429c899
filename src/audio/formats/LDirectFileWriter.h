#pragma once
// Writes a file front to back past the page cache (O_DIRECT), for a large
// file the program writes once, such as a burn's track files (read back once
// by the burn itself) and a dry run's image: through the cache, every page of it is allocated, filled,
// accounted and dropped again, which on a machine whose memory is full of
// cache costs several times the processor time of the bytes themselves. The
// bytes are gathered in an aligned buffer and written in large aligned
// pieces. The first block is held back until the end, so that a header may
// be written again over it, and the file is cut to its exact size then.
// Where the file system takes no direct writes, the same pieces go through
// the cache, 64 KB a write.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

// Turns direct transfers (O_DIRECT) on for fd where the file system takes
// them at kAlignBytes alignment, as far as it says. False when they stay off.
bool LTurnOnDirectIo(int fd);
// Turns them off again (after a refusal the file system did not announce).
bool LTurnOffDirectIo(int fd);

// A buffer of LDirectFileWriter::kPieceBytes for direct transfers, taken
// from a small pool of the process. It starts on a huge-page boundary, so
// that the kernel pins it for a transfer a huge page at a time rather than
// 4 KB at a time, and the pool hands the next file the memory the last one
// had faulted in already. Null when there is no memory.
class LIoBuffer
{
public:
    LIoBuffer() = default;
    ~LIoBuffer();
    LIoBuffer(LIoBuffer&& other) noexcept : data_(other.data_) { other.data_ = nullptr; }
    LIoBuffer& operator=(LIoBuffer&& other) noexcept;
    LIoBuffer(const LIoBuffer&) = delete;
    LIoBuffer& operator=(const LIoBuffer&) = delete;

    static LIoBuffer Take();
    // Frees the buffers the pool keeps (one still in use joins the pool
    // when given back): for the end of a burn, so that a long-running
    // program does not hold them.
    static void ReleasePool();
    unsigned char* Data() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }
    // Gives the buffer back to the pool.
    void Reset();

private:
    unsigned char* data_ = nullptr;
};

class LDirectFileWriter
{
public:
    // Bytes of a write to the disk (and of the buffer gathering them).
    static constexpr size_t kPieceBytes = size_t{4} << 20;
    // The alignment of direct writes' offsets, lengths and memory: the
    // first block, held back, is this long.
    static constexpr size_t kAlignBytes = 4096;

    LDirectFileWriter() = default;
    ~LDirectFileWriter() = default;
    LDirectFileWriter(const LDirectFileWriter&) = delete;
    LDirectFileWriter& operator=(const LDirectFileWriter&) = delete;

    // Takes over fd, a regular file open for writing whose bytes so far (up
    // to its offset, at most kAlignBytes) are the start of what is written:
    // they are kept and written again with the rest. False, the descriptor
    // untouched, when the file cannot be taken over (more than one block
    // written already, or no memory for the buffer).
    bool Start(int fd);
    bool Active() const { return fd_ >= 0; }
    // Whether the pieces go past the cache (false once the file system refused).
    bool Direct() const { return direct_; }
    // Writes count bytes at the position. The position is the end, or lies
    // in the first block (a header written again). False, with errno set,
    // when the file takes fewer or the position is elsewhere.
    bool Write(const void* bytes, size_t count);
    // Room to fill in place at the end, the position being there: returns
    // where and sets size to how many bytes (at least one); Commit then says
    // how many were filled. Null, with errno set, after a failed write or
    // with the position elsewhere.
    unsigned char* Room(size_t& size);
    bool Commit(size_t count);
    // Moves the position: within the first block, or to the end.
    bool Seek(int64_t offset);
    int64_t Size() const { return size_; }
    // Writes what is held, cuts the file to its size and hands the
    // descriptor back for ordinary writes, positioned at the end. False,
    // with errno set, when a write failed (now or before).
    bool Finish();

private:
    struct FreeAligned
    {
        void operator()(unsigned char* p) const { std::free(p); }
    };
    // Where the next bytes at the position go, and how many fit there.
    unsigned char* Place(size_t& size);
    // Moves the position past count bytes just placed, writing a full piece.
    bool Advance(size_t count);
    // Writes bytes (a multiple of kAlignBytes, aligned) at offset.
    bool WritePiece(const unsigned char* bytes, size_t size, int64_t offset);

    int fd_ = -1;
    bool direct_ = false;
    bool failed_ = false;
    int error_ = 0;
    std::unique_ptr<unsigned char, FreeAligned> head_; // the first block
    LIoBuffer piece_;                                  // bytes from pieceStart_
    int64_t pieceStart_ = kAlignBytes;                 // file offset of piece_[0]
    size_t pieceFill_ = 0;
    int64_t position_ = 0;
    int64_t size_ = 0;
};
