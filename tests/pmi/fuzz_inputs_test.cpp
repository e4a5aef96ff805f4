// Damaged files of the whole sample part: every prefix and sampled single-byte changes of it in
// both forms at three versions, binary records whose counts and lengths claim more than the file
// holds, and the fuzzers' seed and regression corpora, each under the fuzzers' own checks.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "binary_file.hxx"
#include "fuzz_support.hxx"
#include "kepxpmi/kepxpmi.hxx"
#include "model_report.hxx"
#include "sample_models.hxx"
#include "sample_part.hxx"
#include "test_support.hxx"

namespace {

// An input as the fuzzers take it: the form byte, then the file.
std::string fuzz_input(const std::string& file, logical text_mode) {
    return std::string(1, text_mode ? '\x01' : '\x00') + file;
}

const std::uint8_t* data_of(const std::string& input) {
    return reinterpret_cast<const std::uint8_t*>(input.data());
}

// The bytes of the sample part saved at `version` in the form text_mode names.
std::string sample_part_file(int version, logical text_mode) {
    ENTITY_LIST tops;
    EXPECT_TRUE(build_sample_part(tops).ok());
    std::string bytes;
    {
        ScopedSaveVersion at(version);
        bytes = save_to_bytes(tops, text_mode);
    }
    delete_model(tops);
    return bytes;
}

// Whether the input restores, with the restore fuzzer's checks.
bool restores_cleanly(const std::string& input) {
    bool restored = false;
    const std::string problem = vexo_fuzz::check_restore(data_of(input), input.size(), &restored);
    EXPECT_EQ(problem, "");
    return restored;
}

using SweepCase = std::tuple<logical, int>;

class SamplePartSweepTest : public LeakCheckedTest,
                            public ::testing::WithParamInterface<SweepCase> {};

// Every prefix fails to restore. Every byte is changed to three values, taken in turn from a
// table of the bytes that mean something to either reader, so that each value meets every
// kind of field; all 255 values at every byte would take minutes under the sanitizers.
TEST_P(SamplePartSweepTest, EveryPrefixFailsAndEveryChangedByteRestoresOrFails) {
    const logical text_mode = std::get<0>(GetParam());
    const std::string file = sample_part_file(std::get<1>(GetParam()), text_mode);
    const std::string input = fuzz_input(file, text_mode);
    ASSERT_TRUE(restores_cleanly(input));
    for (std::size_t size = 1; size < input.size(); ++size) {
        SCOPED_TRACE("the first " + std::to_string(size - 1) + " bytes");
        EXPECT_FALSE(restores_cleanly(input.substr(0, size)));
    }
    const unsigned char values[] = {0x00, 0x01, 0x02, 0x05, 0x7f, 0x80, 0xff, '0', '9',
                                    '-',  '.',  '$',  '@',  '#',  ' ',  '\n', 'e'};
    constexpr std::size_t value_count = sizeof values;
    constexpr std::size_t changes_per_byte = 3;
    for (std::size_t at = 1; at < input.size(); ++at) {
        for (std::size_t k = 0; k < changes_per_byte; ++k) {
            const unsigned char value = values[(at * changes_per_byte + k) % value_count];
            if (static_cast<unsigned char>(input[at]) == value)
                continue;
            std::string changed = input;
            changed[at] = static_cast<char>(value);
            SCOPED_TRACE("byte " + std::to_string(at - 1) + " set to " + std::to_string(value));
            restores_cleanly(changed);
        }
    }
}

std::string sweep_name(const ::testing::TestParamInfo<SweepCase>& info) {
    return std::string(std::get<0>(info.param) ? "Text" : "Binary") +
           std::to_string(std::get<1>(info.param));
}

// The first layout of the library's records, the first with info records and captures, and the
// current one.
INSTANTIATE_TEST_SUITE_P(FormsAndVersions, SamplePartSweepTest,
                         ::testing::Combine(::testing::Values(TRUE, FALSE),
                                            ::testing::Values(1600, 2000, 3500)),
                         sweep_name);

// --- Binary records that claim more than the file holds ----------------------------------------

// Where the values of a binary file's records lie, read as docs/file-format-binary.md lays out
// layout 2: each integer value and string value of each record, with the record's class.
struct binary_value {
    std::size_t tag_at;    // the tag byte
    std::size_t bytes_at;  // a string's bytes, past its length
    std::size_t end;       // past the value
    std::string record_class;
};

class binary_reader {
  public:
    explicit binary_reader(const std::string& bytes) : bytes_(bytes) {}

    std::vector<binary_value> values() {
        std::vector<binary_value> found;
        at_ = bin::magic.size() + 1 + 4;
        const std::uint32_t records = u32();
        at_ += 4;
        for (int i = 0; i < 3; ++i)
            value(nullptr, std::string());
        // The most derived class of each chain, by its number.
        std::vector<std::string> chains;
        for (std::uint32_t r = 0; r < records; ++r) {
            const std::size_t length = varint();
            const std::size_t end = at_ + length;
            std::string record_class;
            if (bytes_[at_] == '\x07') {
                ++at_;
                record_class = chains.at(varint());
            } else {
                record_class = identifier();
                while (bytes_[at_ - 1] != '\x01')
                    identifier();
                chains.push_back(record_class);
            }
            while (at_ < end)
                value(&found, record_class);
        }
        return found;
    }

  private:
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
        at_ += 4;
        return v;
    }
    std::uint64_t varint() {
        std::uint64_t v = 0;
        for (int shift = 0;; shift += 7) {
            const unsigned char b = static_cast<unsigned char>(bytes_[at_++]);
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if ((b & 0x80) == 0)
                return v;
        }
    }
    // An identifier written out; at_ ends past its level.
    std::string identifier() {
        ++at_;
        const std::size_t length = varint();
        std::string id = bytes_.substr(at_, length);
        at_ += length + 1;
        return id;
    }
    void value(std::vector<binary_value>* found, const std::string& record_class) {
        const std::size_t tag_at = at_++;
        std::size_t bytes_at = at_;
        const unsigned char tag = static_cast<unsigned char>(bytes_[tag_at]);
        const bool is_integer = tag == 0x01 || tag >= 0x80;
        const bool is_string = tag == 0x03 || tag == 0x0a;
        switch (tag) {
            case 0x01:
            case 0x05:
            case 0x08:
                varint();
                break;
            case 0x02:
                at_ += 8;
                break;
            case 0x03: {
                const std::size_t length = varint();
                bytes_at = at_;
                at_ += length;
                break;
            }
            default:
                if (tag < 0x09 || (tag > 0x0c && tag < 0x80)) {
                    ADD_FAILURE() << "tag " << static_cast<int>(tag) << " at " << tag_at;
                    at_ = bytes_.size();
                    return;
                }
                break;
        }
        if (found != nullptr && (is_integer || is_string))
            found->push_back(binary_value{tag_at, bytes_at, at_, record_class});
    }

    const std::string& bytes_;
    std::size_t at_ = 0;
};

class LyingBinaryRecordTest : public LeakCheckedTest {};

// Each integer of every record becomes 2^31 - 1 (a count among them then claims more values than
// the file holds) and each string's length one byte more than the rest of the file: the restore
// fails, or for an integer that is no count may succeed, and leaves nothing behind.
TEST_F(LyingBinaryRecordTest, CountsAndLengthsLargerThanTheFileFailCleanly) {
    const std::string file = sample_part_file(VEXO_CURRENT_VERSION, FALSE);
    const std::vector<binary_value> values = binary_reader(file).values();
    std::vector<std::string> classes;
    for (const binary_value& v : values) {
        SCOPED_TRACE(v.record_class + " value at byte " + std::to_string(v.tag_at));
        const std::string rest = file.substr(v.end);
        const unsigned char tag = static_cast<unsigned char>(file[v.tag_at]);
        if (tag == 0x01 || tag >= 0x80) {
            const std::string lying =
                file.substr(0, v.tag_at) + bin::layout2::integer(2147483647L) + rest;
            restores_cleanly(fuzz_input(lying, FALSE));
        } else {
            const std::string lying = file.substr(0, v.tag_at) + '\x03' +
                                      bin::varint(file.size() - v.bytes_at + 1) +
                                      file.substr(v.bytes_at);
            EXPECT_FALSE(restores_cleanly(fuzz_input(lying, FALSE)));
        }
        if (std::find(classes.begin(), classes.end(), v.record_class) == classes.end())
            classes.push_back(v.record_class);
    }
    // Every class of the sample part's PMI has values to lie about.
    for (const char* pmi : {"display_properties", "leader_general", "text_properties", "text",
                            "falgnote", "roughness", "dimension", "capture", "datum",
                            "datum_target", "dref", "drf", "geom_tol"}) {
        EXPECT_NE(std::find(classes.begin(), classes.end(), pmi), classes.end()) << pmi;
    }
}

// --- The fuzzers' corpora ------------------------------------------------------------------

std::vector<std::filesystem::path> corpus_files(const char* folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(VEXO_FUZZ_DIR) + "/" + folder)) {
        if (entry.is_regular_file() && entry.path().filename() != "README.md")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FuzzCorpusTest : public LeakCheckedTest {};

// Each seed is a file the library wrote: it restores, and it keeps every property of both
// fuzzers.
TEST_F(FuzzCorpusTest, SeedsRestoreAndKeepTheFuzzersProperties) {
    const std::vector<std::filesystem::path> seeds = corpus_files("corpus");
    EXPECT_FALSE(seeds.empty());
    for (const std::filesystem::path& seed : seeds) {
        SCOPED_TRACE(seed.filename().string());
        const std::string input = contents(seed);
        ASSERT_FALSE(input.empty());
        EXPECT_TRUE(restores_cleanly(input));
        EXPECT_EQ(vexo_fuzz::check_changes(data_of(input), input.size()), "");
    }
}

// Every input that once crashed, hung, leaked or read out of bounds keeps both fuzzers' checks.
TEST_F(FuzzCorpusTest, RegressionInputsKeepTheFuzzersProperties) {
    for (const std::filesystem::path& path : corpus_files("regression")) {
        SCOPED_TRACE(path.filename().string());
        const std::string input = contents(path);
        restores_cleanly(input);
        EXPECT_EQ(vexo_fuzz::check_changes(data_of(input), input.size()), "");
    }
}

}  // namespace
