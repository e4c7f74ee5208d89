// Drives a compact reader through a mix of shapes chosen by the input. Layout: byte 0 gives the
// number of steps n (mod 32), the next n bytes pick each step's shape, the rest is what is read.
// Every read that succeeds must have consumed exactly the bytes the writer makes of its value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zr/protocol/compact_reader.hpp"
#include "zr/protocol/compact_writer.hpp"

namespace {

using zr::Bytes;
using zr::ByteView;
using zr::protocol::CompactReader;
using zr::protocol::CompactWriter;

// Writes the value again and aborts unless the output equals input[from, to). A reader that
// accepted a second, longer encoding of the same value would fail here. Sizes are compared first,
// so std::equal cannot run past `consumed`.
template <typename Write>
void expect_consumed(ByteView input, std::size_t from, std::size_t to, Write write) {
  Bytes again;
  CompactWriter writer(again);
  write(writer);
  const ByteView consumed = input.subspan(from, to - from);
  if (again.size() != consumed.size() || !std::equal(again.begin(), again.end(), consumed.begin())) std::abort();
}

// One step; false once a read failed (the cursor is then no longer meaningful).
bool step(std::uint8_t shape, CompactReader& in, ByteView input) {
  const std::size_t from = in.position();
  // Takes the end position when called, so it has to run after the read, while `from` was fixed
  // before it.
  const auto check = [&](auto write) { expect_consumed(input, from, in.position(), write); };
  // The remainder picks the shape; the quotient shape / 12 is used as well, by case 9.
  switch (shape % 12) {
    case 0: {
      auto v = in.u8();
      if (!v.ok()) return false;
      check([&](CompactWriter& w) { w.u8(v.value()); });
      return true;
    }
    case 1: {
      auto v = in.boolean();
      if (!v.ok()) return false;
      check([&](CompactWriter& w) { w.boolean(v.value()); });
      return true;
    }
    case 2: {
      auto v = in.u32();
      if (!v.ok()) return false;
      check([&](CompactWriter& w) { w.u32(v.value()); });
      return true;
    }
    case 3: {
      auto v = in.i32();
      if (!v.ok()) return false;
      check([&](CompactWriter& w) { w.i32(v.value()); });
      return true;
    }
    case 4: {
      auto v = in.u64();
      if (!v.ok()) return false;
      check([&](CompactWriter& w) { w.u64(v.value()); });
      return true;
    }
    case 5: {
      auto v = in.array32();
      if (!v.ok()) return false;
      check([&](CompactWriter& w) { w.array32(v.value()); });
      return true;
    }
    case 6: {
      auto v = in.text();
      if (!v.ok()) return false;
      check([&](CompactWriter& w) { w.text(v.value()); });
      return true;
    }
    case 7: {
      auto v = in.byte_sequence();
      if (!v.ok()) return false;
      check([&](CompactWriter& w) { w.byte_sequence(v.value()); });
      return true;
    }
    case 8: {
      auto v = in.optional_text();
      if (!v.ok()) return false;
      check([&](CompactWriter& w) {
        // The tag is written for an absent text too; the text follows when there is one.
        w.option_tag(v->has_value());
        if (*v) w.text(**v);
      });
      return true;
    }
    case 9: {
      // Varies the number of allowed variants from 1 to 21. Shape 33, for example, gives 33 % 12 =
      // 9 and 33 / 12 = 2, so 3 variants and valid indexes 0 to 2.
      const std::uint32_t variants = 1 + shape / 12;
      auto v = in.variant_index(variants);
      if (!v.ok()) return false;
      // The writer is not told the limit, so the round trip alone would not notice an index out of
      // range.
      if (v.value() >= variants) std::abort();
      check([&](CompactWriter& w) { w.variant_index(v.value()); });
      return true;
    }
    case 10: {
      auto v = in.list<std::uint32_t>([](CompactReader& r) { return r.u32(); });
      if (!v.ok()) return false;
      check([&](CompactWriter& w) {
        // The element count goes first as a u64, then the elements in order.
        w.u64(v->size());
        for (auto x : *v) w.u32(x);
      });
      return true;
    }
    // Remainder 11, the last one left: a list whose elements vary in length.
    default: {
      auto v = in.list<std::string>([](CompactReader& r) { return r.text(); });
      if (!v.ok()) return false;
      check([&](CompactWriter& w) {
        w.u64(v->size());
        for (const auto& s : *v) w.text(s);
      });
      return true;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without a first byte there is no step count, and size - 1 below would wrap around.
  if (size == 0) return 0;
  // Capped by the bytes present: a first byte of 35 asks for 3 steps, but with a size of 3 there
  // are 2, and nothing is left to read.
  const std::size_t steps = std::min<std::size_t>(data[0] % 32, size - 1);
  const ByteView shapes(data + 1, steps);
  const ByteView input(data + 1 + steps, size - 1 - steps);
  CompactReader in(input);
  for (std::uint8_t shape : shapes) {
    if (!step(shape, in, input)) break;
    // The position may reach the end of the input but not pass it.
    if (in.position() > input.size()) std::abort();
  }
  return 0;
}
