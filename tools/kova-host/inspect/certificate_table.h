// The certificate table of a PE module, where its Authenticode signatures are: data directory 4
// (IMAGE_DIRECTORY_ENTRY_SECURITY), which holds a file offset and a size, not an address, and
// is not mapped by the loader. Only its frame is read here, so as to say whether the file
// carries a signature: the WIN_CERTIFICATE entries and their lengths, revisions and types. What
// each holds (PKCS#7 signed data) is never parsed by hand; whether a signature is good is for
// the system to say (signature_trust.h). Windows builds only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kova_host {

struct certificate_table {
    enum class kind { none, signed_data, malformed };
    kind what = kind::none;
    std::string malformed;   // why, when malformed
    std::size_t entries = 0; // when signed
};

// The table at offset, size bytes of the file in data[0, fileSize). It is signed data when it
// lies inside the file, starts on an 8-byte boundary, and is made of WIN_CERTIFICATE entries,
// each at an 8-byte boundary, whose length covers its header and fits in the table, of
// revision 0x0200 (WIN_CERT_REVISION_2_0) and type 2 (WIN_CERT_TYPE_PKCS_SIGNED_DATA); none when
// both offset and size are 0; malformed otherwise. Nothing of a malformed table counts.
certificate_table readCertificateTable(const unsigned char* data, std::size_t fileSize,
                                       std::uint32_t offset, std::uint32_t size);

// "signed", "not signed" or "certificate table malformed: why".
std::string describe(const certificate_table& table);

} // namespace kova_host
