/*
 * Decodes Ogg Vorbis files to 16-bit samples. A decoder comes from open, which hands it out after
 * the channel count and rate have proved usable.
 */
#include "sound/OggDecoder.h"
#include <vorbis/vorbisfile.h>

struct OggDecoder::File {
    OggVorbis_File vf{};
};

OggDecoder::OggDecoder() : file(std::make_unique<File>()) {}

OggDecoder::~OggDecoder() {
    ov_clear(&file->vf);
}

std::unique_ptr<OggDecoder> OggDecoder::open(const std::string& path) {
    std::unique_ptr<OggDecoder> decoder(new OggDecoder());
    if (ov_fopen(path.c_str(), &decoder->file->vf) != 0) {
        // ov_fopen leaves nothing to clear on failure; the destructor's clear
        // of a zeroed file is harmless.
        decoder->file->vf = OggVorbis_File{};
        return nullptr;
    }
    const vorbis_info* info = ov_info(&decoder->file->vf, -1);
    // Returning here destroys the decoder, and its destructor closes the opened file.
    if (!info || info->channels <= 0 || info->rate <= 0)
        return nullptr;
    decoder->channelCount = info->channels;
    decoder->sampleRate = info->rate;
    return decoder;
}

long OggDecoder::read(char* data, int bytes) {
    if (bytes <= 0)
        return 0;
    int section = 0;
    // The constants ask for little-endian, two-byte, signed samples. One call may deliver less
    // than requested, so callers loop.
    return ov_read(&file->vf, data, bytes, 0, 2, 1, &section);
}

bool OggDecoder::seekStart() {
    return ov_pcm_seek(&file->vf, 0) == 0;
}
