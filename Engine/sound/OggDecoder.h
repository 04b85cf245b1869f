#pragma once
#include "sound/IAudioDecoder.h"
#include <memory>
#include <string>

// An Ogg Vorbis file through libvorbisfile.
class OggDecoder : public IAudioDecoder {
public:
    // Null when the file is not an Ogg Vorbis stream.
    static std::unique_ptr<OggDecoder> open(const std::string& path);
    ~OggDecoder() override;
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    int channels() const override { return channelCount; }
    long rate() const override { return sampleRate; }
    long read(char* data, int bytes) override;
    bool seekStart() override;

private:
    OggDecoder();
    struct File;
    std::unique_ptr<File> file;
    int channelCount = 0;
    long sampleRate = 0;
};
