#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// A 16-bit stereo PCM WAV file written as it grows; the sizes in its header are set by finish().
class WavFile {
public:
    WavFile() = default;
    ~WavFile();
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    bool open(const std::string& path, int sampleRate);
    bool writeFrames(const int16_t* frames, int frameCount);
    bool finish();

private:
    bool writeHeader(uint32_t dataBytes);

    std::unique_ptr<char[]> buffer_;  // stdio's buffer; it must outlive the stream
    std::FILE* file_ = nullptr;
    int sampleRate_ = 0;
    uint32_t dataBytes_ = 0;
};
