// Mapping client paths onto a storage root, without a server.
#include <gtest/gtest.h>

#include "PathMapper.h"

using appserver::PathMapper;
using appserver::PathRefused;

namespace {

TEST(PathMapperTest, SplitsTheRestAfterTheBasePath) {
    struct Case {
        const char* prefix;
        const char* sent;
        std::vector<std::string> segments;
    };
    // Both kinds of slash separate, runs of them count as one and one at the end adds nothing. The
    // base may end in a backslash itself, and dots within a longer name are kept.
    const Case cases[] = {
        {"D:\\Docs", "D:\\Docs\\a\\b", {"a", "b"}},
        {"D:\\Docs", "D:\\Docs", {}},
        {"D:\\Docs", "D:\\Docs\\\\a//b\\", {"a", "b"}},
        {"D:\\Docs\\", "D:\\Docs\\a", {"a"}},
        {"D:\\Docs\\", "D:\\Docs\\\\Integracion", {"Integracion"}},
        {"\\\\docs\\rrhh", "\\\\docs\\rrhh\\ñandú é\\x.pdf", {"ñandú é", "x.pdf"}},
        {"D:\\Docs", "D:\\Docs\\a..b\\.x", {"a..b", ".x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        EXPECT_EQ(PathMapper::segmentsAfter(c.prefix, c.sent), c.segments);
    }
}

TEST(PathMapperTest, RefusesPathsNotBelowTheBaseOrWithForbiddenSegments) {
    // The base must match in case and end at a separator, which rules out DocsX. Segments of one
    // or two dots, colons and a NUL are refused. The length of 11 keeps the NUL in the text, where
    // a plain literal would end at it.
    const std::pair<const char*, std::string> cases[] = {
        {"D:\\Docs", "D:\\DocsX\\a"},
        {"D:\\Docs", "d:\\docs\\a"},
        {"D:\\Docs", "C:\\Docs\\a"},
        {"D:\\Docs", "D:\\Doc"},
        {"D:\\Docs", "D:\\Docs\\..\\a"},
        {"D:\\Docs", "D:\\Docs\\a\\.."},
        {"D:\\Docs", "D:\\Docs\\.\\a"},
        {"D:\\Docs", "D:\\Docs\\a:b"},
        {"D:\\Docs", "D:\\Docs\\a\\C:"},
        {"D:\\Docs", std::string("D:\\Docs\\a\0b", 11)},
        {"", "D:\\Docs"},
    };
    for (const auto& [prefix, sent] : cases) {
        SCOPED_TRACE(sent);
        EXPECT_THROW(PathMapper::segmentsAfter(prefix, sent), PathRefused);
    }
}

TEST(PathMapperTest, SourcesLieBelowTheBaseAndTargetsBelowIntegracion) {
    const PathMapper mapper("D:\\Docs", "/srv/raiz");
    EXPECT_EQ(mapper.targetFolderText(), "D:\\Docs\\Integracion");
    EXPECT_EQ(mapper.targetSegments("D:\\Docs\\Integracion\\a\\b.pdf"), (std::vector<std::string>{"a", "b.pdf"}));
    EXPECT_EQ(mapper.sourceSegments("D:\\Docs\\N\\C"), (std::vector<std::string>{"N", "C"}));
    // The bare target folder is refused as well, since a target needs at least one segment below
    // it.
    for (const char* refused : {"D:\\Docs\\Otra\\b.pdf", "D:\\Docs\\Integracion", "D:\\Docs\\IntegracionX\\b.pdf"}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(mapper.targetSegments(refused), PathRefused);
    }
    // segmentsAfter accepts the base itself and gives no segments; a source must name something
    // below it, with or without the backslash at the end.
    EXPECT_THROW(mapper.sourceSegments("D:\\Docs"), PathRefused);
    EXPECT_THROW(mapper.sourceSegments("D:\\Docs\\"), PathRefused);
}

}  // namespace
