#!/usr/bin/env python3
"""Checks scripts/process-state.py on sources made to mislead it: state hidden among functions,
constants, comments, strings, raw strings, constructors and local classes."""
import importlib.util
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "process-state.py")
module_source = importlib.util.spec_from_file_location("process_state", SCRIPT)
process_state = importlib.util.module_from_spec(module_source)
module_source.loader.exec_module(process_state)

SOURCE = textwrap.dedent(r'''
    // static int inComment = 0;
    /* int alsoInComment = 0; */
    #define STATE(x) static int x = 0;
    #include <map>
    namespace vantaro {
    const char* text = "static int inString = 0; {";
    const char quote = '{';
    int counter = 0;
    constexpr int kLimit = 3;
    const int kOther = 4;
    const char* movable = "x";
    const char* const fixed = "x";
    static const char* const names[] = {"a", "b"};
    std::atomic<int> hits{0};
    static std::map<std::string, int> table = {{"a", 1}};
    std::vector<int>& Table();
    int Function(int a = 0, const char* b = nullptr);
    std::function<void(const std::string&)>& Hook();
    extern int elsewhere;
    using Alias = int;
    template <class T> struct Box { T value; static T made; };
    struct Holder : Box<int> {
        static int Count();
        static inline int shared = 0;
        static constexpr int kSize = 4;
        static const std::string kName;
        int member = 0;
        Holder() : member(1), other{2} { static int inConstructor = 0; (void)inConstructor; }
        int other;
        std::function<void(int)> callback;
    public:
        static std::vector<int> many;
    };
    int Holder::Count() { static int calls = 0; return ++calls; }
    std::vector<int> Holder::many;
    enum class Kind { A = 1, B };
    auto lambda = [] { static int inLambda = 0; return inLambda; };
    namespace {
    thread_local int perThreadHere = 0;
    }
    int Use(int n)
    {
        static thread_local int perThread = 0;
        static const std::vector<int> fixedTable{1, 2};
        static std::string last;
        static Holder& held = Make();
        if (n) { static int nested = 0; ++nested; }
        auto raw = R"x(static int raw = 0; })x";
        int digits = 1'000;
        struct Local { static int Helper() { return 0; } };
        for (int i = 0; i < n; ++i) { int notStatic = i; (void)notStatic; }
        return Local::Helper() + digits;
    }
    } // namespace vantaro
''')

EXPECTED = {
    "text", "counter", "movable", "hits", "table", "Box::made", "Holder::shared", "Holder::Holder::inConstructor",
    "Holder::many", "Holder::Count::calls", "lambda", "inLambda", "perThreadHere", "Use::perThread",
    "Use::last", "Use::nested",
}


class ProcessState(unittest.TestCase):
    def test_finds_the_state_and_nothing_else(self):
        found = {(scope + "::" + name if scope else name)
                 for scope, name, constant in process_state.scan(process_state.tokenize(SOURCE)) if not constant}
        self.assertEqual(found, EXPECTED)

    def test_fails_on_state_the_table_does_not_name_and_on_a_row_whose_state_is_gone(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "src", "base"))
            with open(os.path.join(root, "src", "base", "Unit.cpp"), "w", encoding="utf-8") as f:
                f.write("namespace {\nint counter = 0;\nint hits = 0;\n}\n")
            rows = ["| `base/Unit.cpp` | `counter`, `hits` | process | why |"]

            def run():
                with open(os.path.join(root, "ARCHITECTURE.md"), "w", encoding="utf-8") as f:
                    f.write("# Map\n\n## Process-wide state\n\n| File | State | Kind | Why |\n|---|---|---|---|\n")
                    f.write("\n".join(rows) + "\n\n## Glossary\n\n| `base/Unit.cpp` | `other` | |\n")
                return subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)

            self.assertEqual(run().returncode, 0)
            rows = ["| `base/Unit.cpp` | `counter` | process | why |"]
            result = run()
            self.assertEqual(result.returncode, 1)
            self.assertIn("`hits`", result.stderr)
            rows = ["| `base/Unit.cpp` | `counter`, `hits`, `gone` | process | why |"]
            result = run()
            self.assertEqual(result.returncode, 1)
            self.assertIn("`gone`", result.stderr)


if __name__ == "__main__":
    unittest.main()
