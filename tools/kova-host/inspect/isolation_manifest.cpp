// Reading an isolation manifest with XmlLite, and asking the system for an activation context of
// it.
//
// XmlLite has no import library in MinGW, so CreateXmlReader is taken from the system's
// xmllite.dll when first needed (system_function.h).
#include "inspect/isolation_manifest.h"

#include "component_module.h"
#include "inspect/system_function.h"

#include <windows.h>

#include <objidl.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>

namespace kova_host {

namespace {

const wchar_t* const assemblyNamespace = L"urn:schemas-microsoft-com:asm.v1";

using create_reader_fn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

create_reader_fn readerFactory() {
    static const create_reader_fn factory =
        systemFunction<create_reader_fn>("xmllite.dll", "CreateXmlReader");
    return factory;
}

// Releases a COM object when it goes.
template <typename T> struct com_reference {
    T* object = nullptr;
    ~com_reference() {
        if (object != nullptr) {
            object->Release();
        }
    }
};

std::string narrow(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) {
        return std::string();
    }
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], length, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(length - 1));
    return out;
}

std::string hex(HRESULT code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

// The value of the current element's attribute named name, in no namespace, copied while the
// reader is on the attribute; false when it has none. The reader goes back to the element.
bool attribute(IXmlReader* reader, const wchar_t* name, std::wstring& value) {
    const wchar_t* text = nullptr;
    const bool found = reader->MoveToAttributeByName(name, nullptr) == S_OK &&
                       SUCCEEDED(reader->GetValue(&text, nullptr)) && text != nullptr;
    value = found ? text : L"";
    reader->MoveToElement();
    return found;
}

// What the reader checks as it goes through the elements.
struct shape {
    bool root = false;     // the root element was the assembly
    bool identity = false; // an assemblyIdentity was in it
    std::vector<std::string> files;
};

// Checks the element the reader is on, open elements above it. Its name is compared before any
// attribute is read, which moves the reader. Returns false with why the manifest does not
// count.
bool checkElement(IXmlReader* reader, std::size_t open, shape& found, std::string& refused) {
    const wchar_t* name = nullptr;
    const wchar_t* space = nullptr;
    if (FAILED(reader->GetLocalName(&name, nullptr)) || name == nullptr) {
        name = L"";
    }
    if (FAILED(reader->GetNamespaceUri(&space, nullptr)) || space == nullptr) {
        space = L"";
    }
    const bool ours = std::wcscmp(space, assemblyNamespace) == 0;
    if (open == 0) {
        if (!ours || std::wcscmp(name, L"assembly") != 0) {
            refused = "its root element is not an assembly of " + narrow(assemblyNamespace);
            return false;
        }
        std::wstring version;
        if (!attribute(reader, L"manifestVersion", version) || version != L"1.0") {
            refused = "its assembly has no manifestVersion=\"1.0\"";
            return false;
        }
        found.root = true;
    } else if (open == 1 && ours && std::wcscmp(name, L"assemblyIdentity") == 0) {
        found.identity = true;
    } else if (open == 1 && ours && std::wcscmp(name, L"file") == 0) {
        std::wstring file;
        if (!attribute(reader, L"name", file) || file.empty()) {
            refused = "a file element of its assembly has no name";
            return false;
        }
        found.files.push_back(narrow(file.c_str()));
    }
    return true;
}

} // namespace

bool readManifestShape(const std::vector<unsigned char>& manifest, std::vector<std::string>& files,
                       std::string& refused) {
    files.clear();
    const create_reader_fn create = readerFactory();
    com_reference<IXmlReader> reader;
    if (create == nullptr ||
        FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(&reader.object), nullptr))) {
        refused = "XmlLite (xmllite.dll), which reads it, cannot be loaded";
        return false;
    }
    com_reference<IStream> stream;
    stream.object = SHCreateMemStream(manifest.data(), static_cast<UINT>(manifest.size()));
    if (stream.object == nullptr ||
        FAILED(
            reader.object->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) ||
        FAILED(reader.object->SetProperty(XmlReaderProperty_MaxElementDepth, 64)) ||
        FAILED(reader.object->SetInput(stream.object))) {
        refused = "XmlLite cannot read it";
        return false;
    }
    shape found;
    std::size_t open = 0; // elements open around the reader's node
    // Each node takes at least one byte of the text: a reader that gives more nodes than that
    // goes round without getting on (Wine's does, at the end of an assembly never closed).
    std::size_t nodes = 0;
    XmlNodeType type = XmlNodeType_None;
    HRESULT status = S_OK;
    while ((status = reader.object->Read(&type)) == S_OK) {
        if (++nodes > manifest.size()) {
            refused = "it is not well-formed XML: XmlLite does not come to its end";
            return false;
        }
        if (type == XmlNodeType_Element) {
            if (open == 0 && found.root) {
                refused = "it is not well-formed XML: a second root element";
                return false;
            }
            const bool empty = reader.object->IsEmptyElement() != FALSE;
            if (!checkElement(reader.object, open, found, refused)) {
                return false;
            }
            open += empty ? 0 : 1;
        } else if (type == XmlNodeType_EndElement && open > 0) {
            --open;
        }
    }
    if (FAILED(status) || open != 0 || !found.root) {
        UINT line = 0;
        reader.object->GetLineNumber(&line);
        refused = FAILED(status) ? "it is not well-formed XML: XmlLite stops at line " +
                                       std::to_string(line) + " with error " + hex(status)
                  : open != 0 ? "it is not well-formed XML: its root element is never closed"
                              : "it is not well-formed XML: XmlLite finds no root element in it";
        return false;
    }
    if (!found.identity) {
        refused = "its assembly has no assemblyIdentity";
        return false;
    }
    files = std::move(found.files);
    return true;
}

isolation_manifest readIsolationManifest(const std::string& path,
                                         const std::vector<unsigned char>& manifest,
                                         unsigned resourceId) {
    isolation_manifest result;
    result.present = !manifest.empty();
    if (!result.present) {
        return result;
    }
    std::vector<std::string> files;
    if (!readManifestShape(manifest, files, result.refused)) {
        return result;
    }
    ACTCTXA context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = path.c_str();
    context.lpResourceName = MAKEINTRESOURCEA(resourceId);
    const HANDLE made = CreateActCtxA(&context);
    if (made == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        result.refused = "the system makes no activation context of it: error " +
                         std::to_string(code) + ", " + kova_system_message(code);
        return result;
    }
    ReleaseActCtx(made);
    result.files = std::move(files);
    return result;
}

} // namespace kova_host
