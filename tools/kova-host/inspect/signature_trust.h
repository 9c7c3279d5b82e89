// Whether the system accepts a PE file's Authenticode signature: WinVerifyTrust with
// WINTRUST_ACTION_GENERIC_VERIFY_V2 on the file alone (WTD_CHOICE_FILE), with no user interface
// (WTD_UI_NONE), no revocation check (WTD_REVOKE_NONE) and no network (WTD_CACHE_ONLY_URL_
// RETRIEVAL). It reads the file and runs nothing of it; the signature itself is parsed by the
// system alone. Ask only for a file whose certificate table is signed data (certificate_table.h).
//
// Under Wine the answer is Wine's, and says less: Wine's WinVerifyTrust checks that the file is
// as it was signed, but not whether the certificate is trusted, so it accepts a file that Windows
// may refuse. The words say which of the two answered. Windows builds only.
#pragma once

#include <string>

namespace kova_host {

// The verdict in words: "the system accepts it", "the system does not accept it: 0x800B0109
// (CERT_E_UNTRUSTEDROOT: ...)", or under Wine what Wine answers and what that cannot tell.
std::string signatureVerdict(const std::string& path);

} // namespace kova_host
