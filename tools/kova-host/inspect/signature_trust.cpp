// Asking WinVerifyTrust about a file's signature, from the system's wintrust.dll, loaded when
// first needed (system_function.h).
#include "inspect/signature_trust.h"

#include "component_module.h"
#include "inspect/system_function.h"

#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

#include <cstdio>

namespace kova_host {

namespace {

using verify_trust_fn = LONG(WINAPI*)(HWND, GUID*, LPVOID);

// The static is set on the first call and kept for the rest of the process, a null result
// included, so a failed load is not tried again. C++ makes that first initialisation happen once
// even when threads race to it.
verify_trust_fn verifyTrust() {
    static const verify_trust_fn function =
        systemFunction<verify_trust_fn>("wintrust.dll", "WinVerifyTrust");
    return function;
}

// GetModuleHandleA loads nothing: it finds the ntdll.dll that each Windows process already has.
// Wine's own ntdll exports wine_get_version and Windows' does not, so the presence of the name is
// the whole test and the function is not called.
bool underWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The answers an integrator meets, by name, with words for those the system has none for.
struct trust_answer {
    DWORD code;
    const char* name;
    // Shown only when the system's message for the code is "no description".
    const char* words;
};
const trust_answer answers[] = {
    {0x800B0100, "TRUST_E_NOSIGNATURE", "no signature was found"},
    {0x80096010, "TRUST_E_BAD_DIGEST", "the file has changed since it was signed"},
    {0x800B0109, "CERT_E_UNTRUSTEDROOT",
     "its certificate chain ends in a root certificate that is not trusted here"},
    {0x800B010A, "CERT_E_CHAINING", "its certificate chain does not reach a trusted root"},
    {0x800B0101, "CERT_E_EXPIRED",
     "a certificate of its chain has expired or is not yet valid, and no timestamp holds it"},
    {0x800B010C, "CERT_E_REVOKED", "a certificate of its chain has been revoked"},
    {0x800B0111, "TRUST_E_EXPLICIT_DISTRUST", "its certificate is marked as not trusted here"},
    {0x800B0004, "TRUST_E_SUBJECT_NOT_TRUSTED", "the signer is not trusted for code"},
    {0x80092026, "CRYPT_E_SECURITY_SETTINGS", "the machine's security settings refuse it"},
};

// "0x800B0109 (CERT_E_UNTRUSTEDROOT: the system's words)".
std::string describeAnswer(LONG result) {
    // WinVerifyTrust returns a signed LONG, while the table holds unsigned codes: -2146762487
    // becomes 0x800B0109 here and can then match its entry.
    const DWORD code = static_cast<DWORD>(result);
    // Ten characters and the terminating NUL are written, so 16 bytes are enough.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    std::string words = kova_system_message(code);
    const char* name = nullptr;
    for (const trust_answer& answer : answers) {
        if (answer.code == code) {
            name = answer.name;
            words = words == "no description" ? answer.words : words;
        }
    }
    // A code outside the table is still reported, as its number and the system's words without a
    // name.
    return std::string(hex) + " (" + (name != nullptr ? std::string(name) + ": " : "") + words +
           ")";
}

LONG verify(verify_trust_fn function, const std::string& path) {
    // With -1 as the source length the count includes the terminating NUL; 0 means that the
    // conversion failed.
    const int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    // At least one element, so that &wide[0] below is valid even after a failed conversion. The
    // second call then gets a length of 0, writes nothing, and the path stays empty.
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], length);
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    // Only the pointer is stored, so wide, like file itself, has to live until the closing call
    // below.
    file.pcwszFilePath = wide.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // In place of a window, INVALID_HANDLE_VALUE tells WinVerifyTrust that no user is there to
    // interact with.
    const HWND noWindow = static_cast<HWND>(INVALID_HANDLE_VALUE);
    const LONG result = function(noWindow, &action, &data);
    // The verifying call leaves state behind a handle in data. A second call with the same data
    // and action releases it; its own return value is ignored, as the verdict is already in
    // result.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    function(noWindow, &action, &data);
    return result;
}

} // namespace

std::string signatureVerdict(const std::string& path) {
    const verify_trust_fn function = verifyTrust();
    if (function == nullptr) {
        return "the system cannot be asked: WinVerifyTrust (wintrust.dll) cannot be loaded";
    }
    const LONG result = verify(function, path);
    if (underWine()) {
        // Zero alone counts as acceptance; any other value goes to describeAnswer.
        return result == 0
                   ? "Wine's WinVerifyTrust accepts it, which under Wine says that the file is as "
                     "it was signed, not that its certificate is trusted: only Windows tells that"
                   : "Wine's WinVerifyTrust does not accept it: " + describeAnswer(result);
    }
    return result == 0 ? "the system accepts it"
                       : "the system does not accept it: " + describeAnswer(result);
}

} // namespace kova_host
