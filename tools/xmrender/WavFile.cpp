#include "tools/xmrender/WavFile.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t WRITE_BUFFER_BYTES = size_t(1) << 18;  // fewer, larger writes for minutes of sound

void putLittleEndian(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * i));
}

// WAV data is little-endian: such a host writes its samples as they stand.
bool littleEndianHost() {
    const uint16_t one = 1;
    uint8_t first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

}  // namespace

WavFile::~WavFile() {
    if (file_) std::fclose(file_);
}

bool WavFile::open(const std::string& path, int sampleRate) {
    sampleRate_ = sampleRate;
    file_ = std::fopen(path.c_str(), "wb");
    // A buffer of our own: given none, glibc keeps its 4 KiB one and writes a page at a time.
    buffer_.reset(new char[WRITE_BUFFER_BYTES]);
    if (file_) std::setvbuf(file_, buffer_.get(), _IOFBF, WRITE_BUFFER_BYTES);
    return file_ && writeHeader(0);
}

bool WavFile::writeHeader(uint32_t dataBytes) {
    uint8_t header[44] = {'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W', 'A', 'V', 'E',
                          'f', 'm', 't', ' ', 16, 0, 0, 0, 1,   0,   2,   0};
    putLittleEndian(header + 4, 36 + dataBytes, 4);
    putLittleEndian(header + 24, uint32_t(sampleRate_), 4);
    putLittleEndian(header + 28, uint32_t(sampleRate_) * 4, 4);  // bytes per second
    putLittleEndian(header + 32, 4, 2);                          // block alignment
    putLittleEndian(header + 34, 16, 2);                         // bits per sample
    header[36] = 'd', header[37] = 'a', header[38] = 't', header[39] = 'a';
    putLittleEndian(header + 40, dataBytes, 4);
    return std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, file_) == sizeof header;
}

bool WavFile::writeFrames(const int16_t* frames, int frameCount) {
    dataBytes_ += uint32_t(frameCount) * 4;
    if (littleEndianHost()) return std::fwrite(frames, 4, size_t(frameCount), file_) == size_t(frameCount);
    uint8_t bytes[4096];
    for (int done = 0; done < frameCount;) {
        int part = std::min(frameCount - done, int(sizeof bytes / 4));
        for (int i = 0; i < part * 2; ++i) {
            auto value = uint16_t(frames[2 * done + i]);
            bytes[2 * i] = uint8_t(value);
            bytes[2 * i + 1] = uint8_t(value >> 8);
        }
        if (std::fwrite(bytes, 4, size_t(part), file_) != size_t(part)) return false;
        done += part;
    }
    return true;
}

bool WavFile::finish() {
    bool written = writeHeader(dataBytes_) && std::fclose(file_) == 0;
    file_ = nullptr;
    return written;
}
