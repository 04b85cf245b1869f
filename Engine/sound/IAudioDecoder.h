#pragma once

// A decoder of a compressed sound file to 16-bit signed little-endian
// samples, positioned just behind the samples last read.
class IAudioDecoder {
public:
    virtual ~IAudioDecoder() = default;
    virtual int channels() const = 0;
    virtual long rate() const = 0;
    // Bytes written (at most bytes), 0 at the end of the stream, negative on
    // a decoding error.
    virtual long read(char* data, int bytes) = 0;
    // Back to the first sample frame.
    virtual bool seekStart() = 0;
};
