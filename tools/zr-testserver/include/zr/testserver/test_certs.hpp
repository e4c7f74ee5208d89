#pragma once
// Certificates for TLS tests, made with OpenSSL at test time: a CA and leaf certificates it
// signs, written as PEM files into a folder.
#include <filesystem>
#include <string>
#include <vector>

#include "zr/base/result.hpp"

namespace zr::testserver {

struct CertFiles {
  std::string certificate;  // PEM
  std::string private_key;  // PEM
};

// Subject alternative names: "DNS:localhost", "IP:127.0.0.1".
struct LeafSpec {
  std::string name;  // file stem
  std::vector<std::string> subject_alt_names;
};

struct TestPki {
  CertFiles ca;
  std::vector<CertFiles> leaves;  // in the order asked
};

// A fresh CA named `ca_name` and one leaf per entry of `leaves`, in `folder` (created when missing).
Result<TestPki> make_test_pki(const std::filesystem::path& folder, const std::string& ca_name,
                              const std::vector<LeafSpec>& leaves);

}  // namespace zr::testserver
