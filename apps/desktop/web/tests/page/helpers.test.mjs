// The page's pure text helpers, run in node without a browser.
import { test } from "node:test";
import assert from "node:assert/strict";
import { groupDigits, initials, digitsOnly, caretAfterDigits, downloadProgressText, errorText, hostOf, wholeNumberIn } from "../../public/assets/lib/format.js";

test("groupDigits puts a space after each full group of three followed by a digit", () => {
  for (const [input, expected] of [
    ["123456789", "123 456 789"],
    ["12345", "123 45"],
    ["1234567890", "123 456 789 0"],
    ["123", "123"],
    ["abc", ""],
    ["", ""],
    ["12-34 56a789", "123 456 789"],
    ["١٢٣", ""], // only ASCII digits count
    [null, ""],
  ]) {
    assert.equal(groupDigits(input), expected, `groupDigits(${JSON.stringify(input)})`);
  }
});

test("digitsOnly keeps the ASCII digits", () => {
  for (const [input, expected] of [
    ["123-456-789", "123456789"],
    ["abc123456789", "123456789"],
    ["123 456 789", "123456789"],
    ["", ""],
  ]) {
    assert.equal(digitsOnly(input), expected);
  }
});

test("initials take the first character of up to two words, falling back to the ID", () => {
  for (const [alias, id, expected] of [
    ["ana maria souza", "123456789", "AM"],
    ["Ana", "123456789", "A"],
    [null, "123456789", "1"],
    ["   ", "987654321", "9"],
    ["", "555", "5"],
    ["  élan  vital ", "1", "ÉV"],
    ["😀 smile", "1", "😀S"], // a character outside the BMP counts as one
    ["𝒜𝒷 𝒸", "1", "𝒜𝒸"],
    [undefined, undefined, ""],
  ]) {
    assert.equal(initials(alias, id), expected, `initials(${JSON.stringify(alias)}, ${JSON.stringify(id)})`);
  }
});

test("download progress: whole percent with a total, megabytes with one decimal without", () => {
  for (const [received, total, expected] of [
    [1, 3, "Baixando… 33%"],
    [1, 2, "Baixando… 50%"],
    [1, 200, "Baixando… 1%"], // 0.5 rounds up
    [10, 10, "Baixando… 100%"],
    [524288, null, "Baixando… 0.5 MB"],
    [524288, 0, "Baixando… 0.5 MB"],
    [524288, undefined, "Baixando… 0.5 MB"],
    [0, null, "Baixando… 0.0 MB"],
    [15728640, null, "Baixando… 15.0 MB"],
  ]) {
    assert.equal(downloadProgressText(received, total), expected, `${received}/${total}`);
  }
});

test("errorText shows the program's text unchanged and makes other errors readable", () => {
  assert.equal(errorText("pedido já expirou"), "pedido já expirou");
  assert.equal(errorText(new Error("falhou")), "falhou");
  assert.equal(errorText({ message: "m" }), "m");
  assert.equal(errorText({ code: 1 }), '{"code":1}');
  assert.equal(errorText(undefined), "undefined");
});

test("hostOf reads the host of a URL", () => {
  assert.equal(hostOf("wss://signal.zavel.remote/v1/signal"), "signal.zavel.remote");
  assert.equal(hostOf("not a url"), "not a url");
});

test("caretAfterDigits finds the place after the n-th digit of a grouped text", () => {
  for (const [grouped, n, expected] of [
    ["123 456 789", 0, 0],
    ["123 456 789", 3, 3],
    ["123 456 789", 4, 5],
    ["123 456 789", 9, 11],
    ["123 456 789", 12, 11],
    ["", 2, 0],
  ]) {
    assert.equal(caretAfterDigits(grouped, n), expected, `${grouped} ${n}`);
  }
});

test("wholeNumberIn accepts whole decimal numbers within the range, nothing else", () => {
  for (const [text, expected] of [
    ["7090", 7090],
    [" 42 ", 42],
    ["0", 0],
    ["65535", 65535],
    ["1e3", 1000],
    ["+5", 5],
    ["65536", null],
    ["-1", null],
    ["-", null],
    ["", null],
    ["1.5", null],
    ["70000.5", null],
    ["0x10", null],
    ["Infinity", null],
    ["12abc", null],
  ]) {
    assert.equal(wholeNumberIn(text, 0, 65535), expected, JSON.stringify(text));
  }
});
