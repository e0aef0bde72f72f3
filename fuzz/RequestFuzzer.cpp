// Feeds arbitrary bytes to the board's reading of a request's head, as they
// arrive from the network: it must find the head whole (within its limit,
// with a body the board takes), still coming, or refused with a status.

#include "board/RequestHead.h"
#include "board/Submission.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    const RequestHead head = readRequestHead(in);
    switch (head.state) {
        case RequestHead::State::whole:
            if (head.headBytes > in.size() || head.headBytes > MAX_HEAD_BYTES) __builtin_trap();
            if (head.bodyBytes > MAX_SUBMISSION_BYTES) __builtin_trap();
            if (head.expectBytes && head.expectAt + head.expectBytes > head.headBytes) __builtin_trap();
            break;
        case RequestHead::State::partial:
            if (in.size() >= MAX_HEAD_BYTES) __builtin_trap();
            break;
        case RequestHead::State::refused:
            if (head.reason == nullptr || (head.status != 400 && head.status != 413 && head.status != 431))
                __builtin_trap();
            break;
    }
    return 0;
}
