// The resampler of a stream part at another rate (an OGG link, MP3 frames
// of files joined), over swresample.
extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cstdint>
#include <vector>

#include "codecs/ffparts/FfPartsImpl.h"

namespace {

// Converts planar float from one rate to another with swresample, writing into per-channel buffers
// it owns; the pointers Planes() returns point into those buffers and are rebuilt on each Convert.
class CSwrResampler final : public IPlanarResampler {
public:
    CSwrResampler(int nChannels, int nInRate, int nOutRate) : m_nChannels(nChannels) {
        AVChannelLayout layout{};
        av_channel_layout_default(&layout, nChannels);
        // Input and output use the same default layout and float planar format, so only the rate
        // changes; when setup fails, swr_free leaves the context null, which IsReady then reports.
        if (swr_alloc_set_opts2(&m_pSwr, &layout, AV_SAMPLE_FMT_FLTP, nOutRate, &layout, AV_SAMPLE_FMT_FLTP,
                                nInRate, 0, nullptr) < 0 ||
            swr_init(m_pSwr) < 0)
            swr_free(&m_pSwr);
        av_channel_layout_uninit(&layout);
        m_planes.resize(static_cast<size_t>(nChannels));
        m_pointers.resize(static_cast<size_t>(nChannels));
    }
    ~CSwrResampler() override { swr_free(&m_pSwr); }
    CSwrResampler(const CSwrResampler&) = delete;
    CSwrResampler& operator=(const CSwrResampler&) = delete;

    bool IsReady() const { return m_pSwr != nullptr; }

    long Convert(const float* const* planes, long nFrames) override {
        // Null planes ask for zero input frames, which makes swr_convert drain what the filter
        // still holds; the room is the most frames that call can return.
        const int room = swr_get_out_samples(m_pSwr, planes ? static_cast<int>(nFrames) : 0);
        if (room <= 0) return 0;
        for (int c = 0; c < m_nChannels; ++c) {
            // Every plane is resized to the room before each call, so the pointers are refreshed
            // after any reallocation.
            m_planes[c].resize(static_cast<size_t>(room));
            m_pointers[c] = reinterpret_cast<uint8_t*>(m_planes[c].data());
        }
        const int n = swr_convert(m_pSwr, m_pointers.data(), room, reinterpret_cast<const uint8_t**>(
                                                                       const_cast<const float**>(planes)),
                                  planes ? static_cast<int>(nFrames) : 0);
        // A negative swr_convert result, an error, is reported as zero frames.
        return n > 0 ? n : 0;
    }
    const float* const* Planes() const override {
        return reinterpret_cast<const float* const*>(m_pointers.data());
    }

private:
    int m_nChannels;
    SwrContext* m_pSwr = nullptr;
    std::vector<std::vector<float>> m_planes;
    std::vector<uint8_t*> m_pointers;
};

}  // namespace

IPlanarResampler* CreateSwrResampler(int nChannels, int nInRate, int nOutRate) {
    // The constructor does all the setup, so the object is built first and then checked; one that
    // failed is deleted and null is returned.
    auto r = new CSwrResampler(nChannels, nInRate, nOutRate);
    if (r->IsReady()) return r;
    delete r;
    return nullptr;
}
