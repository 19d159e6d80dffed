// The metadata editor: our own header reader and writer.
#include "platform/text.h"
#include "platform/wmf/HeaderInfo.h"

namespace wmf {
namespace {

class CEditor final : public IWMMetadataEditor {
public:
    HRESULT Open(LPCWSTR pwszFilename) override {
        if (!pwszFilename || !*pwszFilename) return E_INVALIDARG;
        // An editor holds one file at a time, and a second Open is refused until Close or Flush.
        if (!m_path.empty()) return NS_E_INVALID_REQUEST;
        std::string path = PathToUtf8(pwszFilename);
        AsfHeader h;
        // When the header cannot be read, opening the file separates a file that cannot be opened
        // from one that is not a well-formed header.
        if (!ReadAsfHeader(path, &h)) {
            FILE* f = std::fopen(path.c_str(), "rb");
            if (!f) return NS_E_FILE_NOT_FOUND;
            std::fclose(f);
            return NS_E_INVALID_DATA;
        }
        *m_header = std::move(h);
        m_path = path;
        return S_OK;
    }
    HRESULT Close() override {
        if (m_path.empty()) return NS_E_INVALID_REQUEST;
        m_path.clear();
        *m_header = AsfHeader();
        return S_OK;
    }
    HRESULT Flush() override {
        if (m_path.empty()) return NS_E_INVALID_REQUEST;
        // The editor closes whether or not the rewrite succeeded, and it still returns the
        // rewrite's result.
        HRESULT hr = RewriteAsfHeader(m_path, *m_header);
        m_path.clear();
        *m_header = AsfHeader();
        return hr;
    }
    HRESULT GetHeaderInfo(IWMHeaderInfo3** ppHeader) override {
        if (!ppHeader) return E_POINTER;
        if (m_path.empty()) return NS_E_INVALID_REQUEST;
        *ppHeader = new CHeaderInfo(m_header, false);
        return S_OK;
    }

private:
    std::string m_path;
    std::shared_ptr<AsfHeader> m_header = std::make_shared<AsfHeader>();
};

}  // namespace
}  // namespace wmf

extern "C" HRESULT WMCreateEditor(IWMMetadataEditor** ppEditor) {
    if (!ppEditor) return E_POINTER;
    *ppEditor = new wmf::CEditor();
    return S_OK;
}
