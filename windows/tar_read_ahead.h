// Decompresses the runtime archive on a thread of its own, a few blocks ahead of the
// archive walk, so that inflating and creating files overlap. Reads and positions
// behave like gzread and gztell on the stream.
#pragma once
#include <zlib.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct TarInput {
    explicit TarInput(gzFile stream);
    ~TarInput();   // stops the thread; the caller closes the stream afterwards
    TarInput(const TarInput&) = delete;
    TarInput& operator=(const TarInput&) = delete;

    gzFile stream;
    bool synchronous = false;   // no thread could be started: plain gzread

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<char>> blocks;
    std::vector<int> blockBytes;
    uint64_t produced = 0;      // blocks filled so far
    uint64_t consumed = 0;      // blocks used up so far
    bool finished = false;      // gzread gave its last result
    int finalResult = 0;        // that result: 0 end of stream, negative error
    bool stopping = false;

    size_t offset = 0;          // read position in the current block (walk thread only)
    int64_t position = 0;       // bytes handed out so far (walk thread only)
    std::thread producer;
};

// Like gzread: bytes copied (at most size), 0 at the end, negative on an error.
int tarRead(TarInput& input, void* buffer, unsigned size);
// Like gztell: the unpacked position of the next byte tarRead hands out.
int64_t tarPosition(const TarInput& input);
