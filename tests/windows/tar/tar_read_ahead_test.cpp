// The read-ahead thread hands out exactly the bytes and positions gzread and gztell give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tar_read_ahead.h"
#include "tar_test_helpers.h"

namespace {

TEST(TarReadAhead, GivesTheSameBytesAsGzreadForAnyReadSize) {
    // 1 MiB of tar stream: reads cross the thread's blocks of 256 KiB at odd places.
    std::string path = narrowPath(tarFixture(L"progress.tar.gz"));
    const unsigned sizes[] = {1, 511, 512, 32768, 70001, 262144, 300000, 1u << 21};
    for (unsigned size : sizes) {
        gzFile direct = gzopen(path.c_str(), "rb");
        gzFile ahead = gzopen(path.c_str(), "rb");
        ASSERT_TRUE(direct && ahead);
        {
            TarInput input(ahead);
            std::vector<char> expected(size), actual(size);
            int64_t total = 0;
            for (;;) {
                int want = gzread(direct, expected.data(), size);
                int got = tarRead(input, actual.data(), size);
                ASSERT_EQ(want, got) << "read size " << size << " at " << total;
                if (got <= 0) break;
                ASSERT_EQ(0, memcmp(expected.data(), actual.data(), got)) << "read size " << size << " at " << total;
                total += got;
                ASSERT_EQ(gztell(direct), tarPosition(input));
            }
            EXPECT_GT(total, 1000000) << size;
        }
        gzclose(direct);
        gzclose(ahead);
    }
}

TEST(TarReadAhead, StopsEarlyAndReportsACutStream) {
    gzFile stream = gzopen(narrowPath(tarFixture(L"progress.tar.gz")).c_str(), "rb");
    ASSERT_TRUE(stream);
    {
        TarInput input(stream);
        char buffer[10];
        EXPECT_EQ(10, tarRead(input, buffer, sizeof buffer));
    }   // the thread stops with most of the stream unread
    gzclose(stream);

    stream = gzopen(narrowPath(tarFixture(L"cut-gzip.tar.gz")).c_str(), "rb");
    ASSERT_TRUE(stream);
    {
        TarInput input(stream);
        std::vector<char> buffer(1 << 20);
        int first = tarRead(input, buffer.data(), static_cast<unsigned>(buffer.size()));
        EXPECT_GT(first, 512);
        EXPECT_LT(first, 512 + 100000);
        int second = tarRead(input, buffer.data(), static_cast<unsigned>(buffer.size()));
        EXPECT_EQ(0, second);   // gzread, too, ends a cut stream as if it were complete
    }
    gzclose(stream);
}

}  // namespace
