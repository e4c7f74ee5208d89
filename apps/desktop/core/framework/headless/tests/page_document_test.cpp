/*
 * Compares the whole output document for each input, so a tag in the wrong place, a second tag or
 * any changed byte of the page fails the row.
 */
#include "page_document.hpp"

#include <gtest/gtest.h>

namespace zr::framework::headless {
namespace {

constexpr const char* kTag = "<script src=\"/__zr/seam.js?label=main\"></script>";

TEST(PageDocument, SeamScriptIsTheHeadsFirstElement) {
  struct Case {
    const char* html;
    std::string expected;
  };
  // The rows walk down the fallbacks: after the head's opening tag in either letter case, else
  // after the html tag, else after the doctype, else at the very start, even of an empty document.
  const Case cases[] = {
      {"<!doctype html><html><head><script src=\"/a.js\"></script></head></html>",
       std::string("<!doctype html><html><head>") + kTag + "<script src=\"/a.js\"></script></head></html>"},
      {"<HTML><HEAD lang=\"pt\">x</HEAD>", std::string("<HTML><HEAD lang=\"pt\">") + kTag + "x</HEAD>"},
      // <header> is not the head.
      {"<html><body><header>h</header></body></html>", std::string("<html>") + kTag + "<body><header>h</header></body></html>"},
      {"<!DOCTYPE html><p>x", std::string("<!DOCTYPE html>") + kTag + "<p>x"},
      {"<p>x", std::string(kTag) + "<p>x"},
      {"", std::string(kTag)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(with_seam_script(c.html, "/__zr/seam.js?label=main"), c.expected) << c.html;
  }
}

}  // namespace
}  // namespace zr::framework::headless
