/*
 * Loops one caller-owned buffer through winmm and reports how many bytes have played. The calls
 * build on each other: open() gets the handle, prepare() fills the header that write() queues, and
 * unprepare() works on that same header. The mute choice is kept apart from the handle, so it
 * outlasts close() and takes effect again at the next open().
 */
#include "modplayer/device/WinmmWaveDevice.h"

bool WinmmWaveDevice::open(int sampleRate, int channels, int bits) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = static_cast<DWORD>(sampleRate);
    format.wBitsPerSample = static_cast<WORD>(bits);
    // Bytes for one sample on both channels: 2 * 16 / 8 = 4, which at 44100 Hz makes 176400 bytes
    // a second.
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    format.cbSize = 0;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        device = nullptr;
        return false;
    }
    if (muted) applyMute();
    return true;
}

// The volume of the open handle: winmm (Wine's too) takes no device number for it.
void WinmmWaveDevice::setMuted(bool mute) {
    // A repeated mute must stop here: applyMute() would read back the 0 it had set and lose the
    // level to restore.
    if (mute == muted) return;
    muted = mute;
    if (device) applyMute();
}

void WinmmWaveDevice::applyMute() {
    if (muted) {
        // Read before the level is set to 0; if that fails, unmuting goes to full volume.
        if (waveOutGetVolume(device, &volume) != MMSYSERR_NOERROR) volume = 0xFFFFFFFF;
        waveOutSetVolume(device, 0);
    } else {
        waveOutSetVolume(device, volume);
    }
}

bool WinmmWaveDevice::prepare(void* buffer, uint32_t byteLength) {
    header = WAVEHDR{};
    header.lpData = static_cast<LPSTR>(buffer);
    header.dwBufferLength = byteLength;
    header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    header.dwLoops = 0xFFFFFFFF;
    return waveOutPrepareHeader(device, &header, sizeof header) == MMSYSERR_NOERROR;
}

void WinmmWaveDevice::write() { waveOutWrite(device, &header, sizeof header); }

uint32_t WinmmWaveDevice::position() {
    MMTIME time{};
    time.wType = TIME_BYTES;
    waveOutGetPosition(device, &time, sizeof time);
    return time.u.cb;
}

// The header's prepared flag is cleared even when the device refuses, since
// the device may still be looping the buffer (it is reset later).
void WinmmWaveDevice::unprepare() {
    waveOutUnprepareHeader(device, &header, sizeof header);
    header.dwFlags &= ~static_cast<DWORD>(WHDR_PREPARED);
}

void WinmmWaveDevice::reset() {
    if (device) waveOutReset(device);
}

void WinmmWaveDevice::close() {
    if (device) waveOutClose(device);
    device = nullptr;
}

void WinmmWaveDevice::raiseThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL); }

WaveDevice& systemWaveDevice() {
    static WinmmWaveDevice device;
    return device;
}
