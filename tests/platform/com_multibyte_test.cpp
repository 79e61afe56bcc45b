// MultiByteToWideChar for UTF-8. wchar_t holds one code point here (32-bit), not a UTF-16 unit.
#include <string>

#include <gtest/gtest.h>
#include <windows.h>

namespace
{

// Converts the way the add-on does: size query, then conversion into exactly that many units.
std::wstring convert(const std::string& text, int length)
{
  const int needed = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(needed), L'?');
  if (needed > 0)
  {
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text.c_str(), length, wide.data(), needed), needed);
  }
  return wide;
}

std::wstring withZero(const wchar_t* text)
{
  return std::wstring(text) + L'\0';
}

TEST(MultiByteToWideChar, TerminatedLengthCountsAndWritesTheZero)
{
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(convert("abc", -1), withZero(L"abc"));
  EXPECT_EQ(convert("", -1), withZero(L""));
}

TEST(MultiByteToWideChar, ExplicitLengthConvertsExactlyThoseBytes)
{
  EXPECT_EQ(convert("abc", 3), L"abc");
  EXPECT_EQ(convert("abc", 2), L"ab");
  EXPECT_EQ(convert(std::string("a\0b", 3), 3), std::wstring(L"a\0b", 3));
}

TEST(MultiByteToWideChar, DecodesMultiByteSequences)
{
  EXPECT_EQ(convert(u8"Müsik/音楽", -1), withZero(L"Müsik/音楽"));
  EXPECT_EQ(convert(u8"C:\\Users\\Zoë\\AppData", -1), withZero(L"C:\\Users\\Zoë\\AppData"));
  // Outside the Basic Multilingual Plane: one wchar_t here, where Windows needs a surrogate pair.
  EXPECT_EQ(convert("\xF0\x9F\x98\x80", -1), withZero(L"\U0001F600"));
}

TEST(MultiByteToWideChar, TooSmallBufferFailsWithoutWritingPastIt)
{
  const char* text = u8"Müsik";
  wchar_t buffer[8] = {L'#', L'#', L'#', L'#', L'#', L'#', L'#', L'#'};
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, buffer, 5), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(buffer[5], L'#');

  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, buffer, 6), 6);
  EXPECT_EQ(std::wstring(buffer, 6), withZero(L"Müsik"));
}

struct InvalidCall
{
  const char* name;
  UINT codePage;
  DWORD flags;
  const char* text;
  int textLength;
  int wideLength;
  DWORD error;
};

void PrintTo(const InvalidCall& sample, std::ostream* out)
{
  *out << sample.name;
}

class MultiByteToWideCharRefusal : public testing::TestWithParam<InvalidCall>
{
};

TEST_P(MultiByteToWideCharRefusal, ReturnsZeroAndSetsTheError)
{
  const InvalidCall& call = GetParam();
  wchar_t buffer[8] = {};
  EXPECT_EQ(MultiByteToWideChar(call.codePage, call.flags, call.text, call.textLength, buffer, call.wideLength), 0);
  EXPECT_EQ(GetLastError(), call.error);
}

INSTANTIATE_TEST_SUITE_P(
  Cases, MultiByteToWideCharRefusal,
  testing::Values(InvalidCall{"EmptyExplicitLength", CP_UTF8, 0, "abc", 0, 8, ERROR_INVALID_PARAMETER},
                  InvalidCall{"NegativeLength", CP_UTF8, 0, "abc", -2, 8, ERROR_INVALID_PARAMETER},
                  InvalidCall{"NullText", CP_UTF8, 0, nullptr, -1, 8, ERROR_INVALID_PARAMETER},
                  InvalidCall{"NegativeWideLength", CP_UTF8, 0, "abc", -1, -1, ERROR_INVALID_PARAMETER},
                  InvalidCall{"OtherCodePage", 1252, 0, "abc", -1, 8, ERROR_INVALID_PARAMETER},
                  InvalidCall{"Flags", CP_UTF8, 0x8, "abc", -1, 8, ERROR_INVALID_FLAGS}),
  [](const testing::TestParamInfo<InvalidCall>& info) { return std::string(info.param.name); });

struct IllFormed
{
  const char* name;
  std::string bytes;
  std::wstring expected;
};

void PrintTo(const IllFormed& sample, std::ostream* out)
{
  *out << sample.name;
}

class MultiByteToWideCharIllFormed : public testing::TestWithParam<IllFormed>
{
};

// Each maximal ill-formed subpart becomes one U+FFFD and decoding resumes right after it.
TEST_P(MultiByteToWideCharIllFormed, ReplacesWithReplacementCharacter)
{
  const IllFormed& sample = GetParam();
  EXPECT_EQ(convert(sample.bytes, static_cast<int>(sample.bytes.size())), sample.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MultiByteToWideCharIllFormed,
                         testing::Values(IllFormed{"StrayContinuation",
                                                   "a\x80"
                                                   "b",
                                                   L"a\uFFFDb"},
                                         IllFormed{"NeverValidByte", "\xFF", L"\uFFFD"},
                                         IllFormed{"CutSequence",
                                                   "\xE9\x9F"
                                                   "x",
                                                   L"\uFFFDx"},
                                         IllFormed{"CutAtEnd", "x\xF0\x9F\x98", L"x\uFFFD"},
                                         IllFormed{"Overlong", "\xC0\xAF", L"\uFFFD\uFFFD"},
                                         IllFormed{"OverlongThreeBytes", "\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},
                                         IllFormed{"Surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
                                         IllFormed{"AboveUnicode", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"}),
                         [](const testing::TestParamInfo<IllFormed>& info) { return std::string(info.param.name); });

} // namespace
