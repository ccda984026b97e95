#include "platform/FontSubstitution.h"

#include <strings.h>

namespace vantaro {

const std::vector<FontSubstitute>& FontSubstitutes() {
    // Song-style faces go to AR PL UMing, Hei to WenQuanYi Zen Hei, Kai to AR PL UKai; the Latin faces
    // to the metric-compatible Liberation families. Each list ends with fonts that carry Chinese
    // glyphs so mixed text never falls back to boxes.
    static const std::vector<FontSubstitute> table = {
        {"宋体", {"AR PL UMing CN", "AR PL UMing TW", "WenQuanYi Zen Hei"}},
        {"SimSun", {"AR PL UMing CN", "AR PL UMing TW", "WenQuanYi Zen Hei"}},
        {"新宋体", {"AR PL UMing CN", "AR PL UMing TW", "WenQuanYi Zen Hei"}},
        {"NSimSun", {"AR PL UMing CN", "AR PL UMing TW", "WenQuanYi Zen Hei"}},
        {"黑体", {"WenQuanYi Zen Hei", "AR PL UMing CN"}},
        {"SimHei", {"WenQuanYi Zen Hei", "AR PL UMing CN"}},
        {"楷体_GB2312", {"AR PL UKai CN", "AR PL UKai TW", "AR PL UMing CN"}},
        {"楷体", {"AR PL UKai CN", "AR PL UKai TW", "AR PL UMing CN"}},
        {"KaiTi", {"AR PL UKai CN", "AR PL UKai TW", "AR PL UMing CN"}},
        {"KaiTi_GB2312", {"AR PL UKai CN", "AR PL UKai TW", "AR PL UMing CN"}},
        {"Arial", {"Liberation Sans", "DejaVu Sans", "WenQuanYi Zen Hei"}},
        {"MS Sans Serif", {"Liberation Sans", "DejaVu Sans", "WenQuanYi Zen Hei"}},
        {"Times New Roman", {"Liberation Serif", "DejaVu Serif", "AR PL UMing CN"}},
        {"Courier New", {"Liberation Mono", "DejaVu Sans Mono", "WenQuanYi Zen Hei Mono"}},
    };
    return table;
}

std::vector<std::string> SubstituteFamilies(const std::string& face) {
    for (const FontSubstitute& s : FontSubstitutes())
        if (strcasecmp(s.face, face.c_str()) == 0) return {s.families.begin(), s.families.end()};
    return {};
}

std::string SubstituteFamily(const std::string& face) {
    auto families = SubstituteFamilies(face);
    return families.empty() ? face : families.front();
}

} // namespace vantaro
