// Recordings given as the interface box (wav:FILE): the layout parser takes any file, reads
// nothing outside it, and the format it gives decodes its frames into samples of full scale
// at most; the device text "wav:..." gives settings or a reason.
#include <cmath>

#include "platform/box/wav_port.h"
#include "tests/fuzz/fuzz_support.h"

using namespace pk7;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    std::string error;
    if (const auto format = parseWavBytes(file, error)) {
        FUZZ_CHECK(error.empty(), error);
        FUZZ_CHECK(format->channels == 1 || format->channels == 2,
                   std::to_string(format->channels));
        FUZZ_CHECK(format->bitsPerSample == 8 || format->bitsPerSample == 16,
                   std::to_string(format->bitsPerSample));
        FUZZ_CHECK(format->sampleRateHz >= 1000 && format->sampleRateHz <= 384000,
                   std::to_string(format->sampleRateHz));
        FUZZ_CHECK(format->frames >= 1 && format->dataOffset >= 12, "the data chunk");
        const std::int64_t end = format->dataOffset + format->frames * format->frameBytes();
        FUZZ_CHECK(end <= static_cast<std::int64_t>(size), "frames past the end of the file");
        const std::size_t frames =
            static_cast<std::size_t>(std::min<std::int64_t>(format->frames, 4096));
        std::vector<float> samples(frames);
        decodeWavFrames(*format,
                        file.subspan(static_cast<std::size_t>(format->dataOffset),
                                     frames * static_cast<std::size_t>(format->frameBytes())),
                        samples);
        for (float sample : samples) FUZZ_CHECK(std::fabs(sample) <= 1.0f, std::to_string(sample));
    } else {
        FUZZ_CHECK(!error.empty(), "a reason");
    }

    const std::string device =
        "wav:" + std::string(fuzz::bytesOf(data, std::min<std::size_t>(size, 200)));
    std::string specError;
    const auto settings = parseWavSpec(device, specError);
    FUZZ_CHECK(settings.has_value() == specError.empty(), specError);
    return 0;
}
