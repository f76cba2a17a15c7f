/*
 * Decompresses a gzip stream ahead of the reader on a producer thread. TarInput holds a ring of
 * eight 256 KiB blocks. produce fills the block at produced % 8 while fewer than eight are
 * waiting, and tarRead copies from the block at consumed % 8. Both counters are guarded by lock
 * and signalled through changed. The blocks themselves are touched outside the lock, each owned by
 * one side at a time as the counters show. If the thread cannot start, tarRead calls gzread
 * directly. position counts bytes handed to the reader.
 */
#include "tar_read_ahead.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace {

constexpr size_t BLOCK_COUNT = 8;
constexpr unsigned BLOCK_BYTES = 256 * 1024;

void produce(TarInput& input) {
    std::unique_lock<std::mutex> guard(input.lock);
    for (;;) {
        // Waits while all eight blocks are full and unread, or until the destructor asks it to
        // stop.
        input.changed.wait(guard, [&] { return input.stopping || input.produced - input.consumed < BLOCK_COUNT; });
        if (input.stopping) return;
        size_t index = input.produced % BLOCK_COUNT;
        // The free block belongs to this thread until it is counted as produced.
        guard.unlock();
        int n = gzread(input.stream, input.blocks[index].data(), BLOCK_BYTES);
        guard.lock();
        // finalResult keeps gzread's 0 for end or its negative error. finished lets the reader
        // drain the filled blocks first.
        if (n <= 0) {
            input.finished = true;
            input.finalResult = n;
            input.changed.notify_all();
            return;
        }
        input.blockBytes[index] = n;
        ++input.produced;
        input.changed.notify_all();
    }
}

}  // namespace

TarInput::TarInput(gzFile stream) : stream(stream) {
    blocks.assign(BLOCK_COUNT, std::vector<char>(BLOCK_BYTES));
    blockBytes.assign(BLOCK_COUNT, 0);
    try {
        producer = std::thread(produce, std::ref(*this));
    } catch (const std::system_error&) {
        // Without a thread, every read goes straight to gzread.
        synchronous = true;
    }
}

TarInput::~TarInput() {
    if (!producer.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Set under the lock so the producer's wait predicate cannot miss it.
        stopping = true;
    }
    changed.notify_all();
    producer.join();
}

int tarRead(TarInput& input, void* buffer, unsigned size) {
    if (input.synchronous) {
        int n = gzread(input.stream, buffer, size);
        if (n > 0) input.position += n;
        return n;
    }
    char* out = static_cast<char*>(buffer);
    unsigned copied = 0;
    while (copied < size) {
        size_t index;
        {
            std::unique_lock<std::mutex> guard(input.lock);
            input.changed.wait(guard, [&] { return input.consumed < input.produced || input.finished; });
            // A read that already copied bytes returns that count; only an empty read returns
            // finalResult.
            if (input.consumed == input.produced) return copied > 0 ? static_cast<int>(copied) : input.finalResult;
            index = input.consumed % BLOCK_COUNT;
        }
        // The oldest filled block belongs to this thread until it is counted as consumed.
        unsigned available = static_cast<unsigned>(input.blockBytes[index]) - static_cast<unsigned>(input.offset);
        unsigned take = std::min(available, size - copied);
        std::memcpy(out + copied, input.blocks[index].data() + input.offset, take);
        copied += take;
        input.offset += take;
        input.position += take;
        // A fully drained block goes back to the producer, and offset restarts for the next block.
        if (take == available) {
            input.offset = 0;
            {
                std::lock_guard<std::mutex> guard(input.lock);
                ++input.consumed;
            }
            input.changed.notify_all();
        }
    }
    return static_cast<int>(copied);
}

int64_t tarPosition(const TarInput& input) { return input.position; }
