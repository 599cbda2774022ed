// Child of the durability test: applies operations from a start index for
// ever and reports each one on stdout as soon as the store has returned.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "durability_ops.h"
#include "store/local_store.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    aq::LocalStore store(argv[1]);
    for (std::int64_t i = std::atoll(argv[2]);; ++i) {
        if (aq::test::opRemoves(i)) store.remove(aq::test::opKey(i));
        else store.set(aq::test::opKey(i), aq::test::opValue(i));
        std::string line = std::to_string(i) + "\n";
        for (size_t put = 0; put < line.size();) {
            ssize_t n = ::write(1, line.data() + put, line.size() - put);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return 3;
            put += static_cast<size_t>(n);
        }
    }
}
