/*
 * Builds a small certificate hierarchy and writes it to disk. `make_test_pki` creates a
 * self-signed CA, then signs each leaf with the CA's key through the same `make_cert`, and `save`
 * writes each certificate and key as a pair of files. The first failure ends the work and is
 * returned; files written before it remain in the folder.
 */
#include "zr/testserver/test_certs.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace zr::testserver {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

// Null when generation fails, so callers test it before use.
KeyPtr new_key() { return KeyPtr(EVP_EC_gen("P-256"), &EVP_PKEY_free); }

// The value uses OpenSSL's configuration syntax, such as "critical,CA:TRUE". `X509_add_ext` stores
// its own copy, so the extension is freed here whether or not it was added.
bool add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A null `issuer` and `issuer_key` make the certificate self-signed: it is its own signer and
// `key` signs it. Returns null when an extension or the signature fails.
CertPtr make_cert(EVP_PKEY* key, const std::string& common_name, X509* issuer, EVP_PKEY* issuer_key, long serial,
                  bool is_ca, const std::vector<std::string>& alt_names) {
  CertPtr cert(X509_new(), &X509_free);
  // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago, which tolerates a clock slightly behind, until 7 days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  // The subject must be filled in by now: for a self-signed certificate the issuer name is copied
  // from it.
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  bool ok = add_extension(cert.get(), signer, NID_basic_constraints, is_ca ? "critical,CA:TRUE" : "CA:FALSE");
  if (is_ca) ok = ok && add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  if (!alt_names.empty()) {
    std::string joined;
    for (const auto& n : alt_names) joined += (joined.empty() ? "" : ",") + n;
    ok = ok && add_extension(cert.get(), signer, NID_subject_alt_name, joined);
  }
  // Signing comes last because the signature covers every field and extension set above.
  if (!ok || X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) == 0) return CertPtr(nullptr, &X509_free);
  return cert;
}

// Writes the certificate when `cert` is given, otherwise the key, which is stored without
// encryption. An existing file is overwritten.
Status write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
  std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "w"), &std::fclose);
  if (!file) return fail("não foi possível criar " + path.string());
  const bool ok = cert ? PEM_write_X509(file.get(), cert) == 1
                       : PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  if (!ok) return fail("não foi possível escrever " + path.string());
  return {};
}

Result<CertFiles> save(const std::filesystem::path& folder, const std::string& stem, X509* cert, EVP_PKEY* key) {
  // The stem "server" gives server.pem and server.key. Names must therefore differ between leaves
  // and from the CA, or a later pair replaces an earlier one.
  CertFiles files{(folder / (stem + ".pem")).string(), (folder / (stem + ".key")).string()};
  if (auto s = write_pem(files.certificate, cert, nullptr); !s) return fail(s.error());
  if (auto s = write_pem(files.private_key, nullptr, key); !s) return fail(s.error());
  return files;
}

}  // namespace

Result<TestPki> make_test_pki(const std::filesystem::path& folder, const std::string& ca_name,
                              const std::vector<LeafSpec>& leaves) {
  std::error_code ec;
  // `ec` is not examined: if the folder cannot be made, opening the first file in it fails and
  // that error is returned.
  std::filesystem::create_directories(folder, ec);
  auto ca_key = new_key();
  if (!ca_key) return fail("falha ao gerar chave");
  auto ca = make_cert(ca_key.get(), ca_name, nullptr, nullptr, 1, true, {});
  if (!ca) return fail("falha ao gerar certificado da CA");
  TestPki pki;
  auto ca_files = save(folder, ca_name, ca.get(), ca_key.get());
  if (!ca_files) return fail(ca_files.error());
  pki.ca = *ca_files;
  // The CA has serial 1, so leaves count from 2 and no two certificates of this issuer share a
  // number.
  long serial = 2;
  for (const auto& leaf : leaves) {
    auto key = new_key();
    if (!key) return fail("falha ao gerar chave");
    auto cert = make_cert(key.get(), leaf.name, ca.get(), ca_key.get(), serial++, false, leaf.subject_alt_names);
    if (!cert) return fail("falha ao gerar certificado " + leaf.name);
    auto files = save(folder, leaf.name, cert.get(), key.get());
    if (!files) return fail(files.error());
    pki.leaves.push_back(*files);
  }
  return pki;
}

}  // namespace zr::testserver
