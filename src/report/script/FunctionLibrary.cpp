/*
 * Keeps the process-wide list of function libraries and of function descriptions, and finds calls
 * of chosen functions in expression texts. RegisterLibrary and UnregisterLibrary change the
 * library list under a mutex and then publish a new immutable snapshot, which FunctionLibraries
 * hands out without locking. AddDescription feeds the descriptions registry, and UnregisterLibrary
 * drops a library's descriptions by class name. TfrFunctionSplitter walks an expression, recursing
 * into call arguments, bracketed parts and variable texts, and appends each matched call to the
 * caller's vector. The dialogs pointer is an atomic global that the program sets.
 */
#include "report/script/FunctionLibrary.h"

#include "base/Error.h"
#include "base/TextOps.h"
#include "report/script/Interpreter.h"
#include "report/script/Parser.h"
#include "report/script/ReportInterpreter.h"
#include "report/script/ScriptSession.h"
#include "report/script/StdFunctions.h"
#include "report/script/Variables.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace vantaro {

namespace {

// Process-wide: registering takes the lock and publishes a new list; every function call walks the
// list published last without locking or copying. A library stays alive as long as a list names it.
struct LibraryRegistry {
    std::mutex lock;
    std::vector<std::shared_ptr<TfrFunctionLibrary>> items;
    std::atomic<std::shared_ptr<const TfrLibraryList>> view;
    LibraryRegistry()
    {
        // The standard library is pushed before any registration can run, so it is always first in
        // the published order.
        items.push_back(std::make_shared<TfrStdFunctionLibrary>());
        Refresh();
    }
    void Refresh()
    {
        // A fresh list each time: readers holding an older snapshot keep it, and its owners vector
        // keeps even libraries removed since then alive.
        auto list = std::make_shared<TfrLibraryList>();
        list->owners = items;
        for (auto& l : items)
            list->libraries.push_back(l.get());
        view.store(std::move(list));
    }
};

LibraryRegistry& Registry()
{
    // A function-local static is built on the first call, and the language makes that first
    // construction thread-safe.
    static LibraryRegistry registry;
    return registry;
}

// The program's boxes, installed once at start on the window thread; sessions read it from theirs.
std::atomic<TfrScriptDialogs*> dialogs{nullptr};

} // namespace

bool TfrFunctionLibrary::HandlesCall(TfrScriptSession& session, const std::string& name, const Variant& p1,
                                     const Variant& p2, const Variant& p3, Variant& val)
{
    // The position in List is the function number passed to CallFunction; the first
    // case-insensitive match wins.
    for (std::size_t i = 0; i < List.size(); ++i) {
        if (SameText(List[i], name)) {
            CallFunction(session, static_cast<int>(i), p1, p2, p3, val);
            return true;
        }
    }
    return false;
}

void TfrFunctionLibrary::AddDescription(const std::string& name, const std::string& category,
                                        const std::string& description)
{
    InstalledFunctions().Add(this, name, category, description);
}

Variant TfrFunctionLibrary::Evaluate(TfrScriptSession& session, const Variant& argument)
{
    // Each session has its own argument parser, so one library instance can evaluate arguments for
    // several sessions without shared parser state.
    return session.Interpreter.ArgumentParser().Evaluate(argument.ToString());
}

std::shared_ptr<const TfrLibraryList> FunctionLibraries() { return Registry().view.load(); }

void RegisterLibrary(const std::function<std::unique_ptr<TfrFunctionLibrary>()>& create)
{
    LibraryRegistry& reg = Registry();
    std::lock_guard guard(reg.lock);
    // create runs under the registry lock, and the instance is built even when it will be
    // discarded below; it is destroyed when `library` goes out of scope.
    std::shared_ptr<TfrFunctionLibrary> library = create();
    if (!library)
        return;
    const std::string cls = library->ClassName();
    for (auto& l : reg.items)
        if (l->ClassName() == cls)
            return; // the spare instance's descriptions were duplicates, so the registry ignored them

    // The limit is checked after the duplicate test, so registering an already present class never
    // throws.
    if (static_cast<int>(reg.items.size()) >= kMaxFunctionLibraries)
        throw Error("Too many function libraries");
    reg.items.push_back(std::move(library));
    reg.Refresh();
}

void UnregisterLibrary(const std::string& className)
{
    LibraryRegistry& reg = Registry();
    std::lock_guard guard(reg.lock);
    auto& items = reg.items;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if ((*it)->ClassName() == className) {
            // Descriptions are dropped by class name before the entry is erased; snapshots
            // published earlier still hold the library itself.
            InstalledFunctions().RemoveLibrary(it->get());
            items.erase(it);
            reg.Refresh();
            return;
        }
    }
}

void TfrInstalledFunctions::Add(const TfrFunctionLibrary* library, const std::string& name,
                                const std::string& category, const std::string& description)
{
    if (category.empty())
        return;
    std::lock_guard guard(lock_);
    for (const TfrFunctionDesc& d : items_)
        if (d.name == name)
            return;
    // The class name is stored as text so that RemoveLibrary can match records added through any
    // instance of that class; a null library stores an empty class name.
    items_.push_back({library, library ? library->ClassName() : std::string(), name, category, description});
}

std::string TfrInstalledFunctions::DescriptionOf(const std::string& name) const
{
    std::lock_guard guard(lock_);
    for (const TfrFunctionDesc& d : items_)
        if (SameText(d.name, name))
            return d.description;
    return {};
}

std::vector<std::string> TfrInstalledFunctions::Categories() const
{
    std::lock_guard guard(lock_);
    std::vector<std::string> r;
    for (const TfrFunctionDesc& d : items_)
        if (std::find(r.begin(), r.end(), d.category) == r.end())
            r.push_back(d.category);
    // The sort uses plain std::string order, so upper-case categories come before lower-case ones.
    std::sort(r.begin(), r.end());
    return r;
}

std::vector<std::string> TfrInstalledFunctions::FunctionsOf(const std::string& category) const
{
    std::vector<std::string> r;
    // Worked out before taking the lock, since it needs only the argument.
    const bool all = category.empty() || category == "所有函数";
    std::lock_guard guard(lock_);
    for (const TfrFunctionDesc& d : items_)
        if (all || d.category == category)
            r.push_back(d.name);
    std::sort(r.begin(), r.end());
    return r;
}

void TfrInstalledFunctions::RemoveLibrary(const TfrFunctionLibrary* library)
{
    // The class name is read before locking, so the library's virtual call runs outside this
    // registry's mutex.
    const std::string cls = library->ClassName();
    std::lock_guard guard(lock_);
    std::erase_if(items_, [&](const TfrFunctionDesc& d) { return d.libraryClass == cls; });
}

TfrInstalledFunctions& InstalledFunctions()
{
    static TfrInstalledFunctions registry;
    return registry;
}

TfrFunctionSplitter::TfrFunctionSplitter(std::vector<std::string> matchNames, const TfrVariables* variables,
                                         std::vector<std::string>& result)
    : match_(std::move(matchNames)), vars_(variables), result_(result)
{
}

bool TfrFunctionSplitter::Matches(const std::string& name) const
{
    const std::string n = Trim(name);
    for (const std::string& m : match_)
        if (SameText(m, n))
            return true;
    return false;
}

// `holder` keeps the converted text alive, and the returned pointer stays valid only until
// `holder` is assigned again.
const std::string* TfrFunctionSplitter::VariableText(const std::string& name, std::string& holder) const
{
    if (!vars_ || name.empty())
        return nullptr;
    const Variant* v = vars_->Find(name);
    if (!v)
        return nullptr;
    holder = v->ToString();
    return &holder;
}

void TfrFunctionSplitter::Split(const std::string& text)
{
    // Past kMaxDepth the text is left unscanned without any error. The Depth guard undoes the
    // increment on every return path.
    if (depth_ >= kMaxDepth)
        return;
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } depth{++depth_};

    const std::string s = Trim(text);
    // Texts that start with a quote are string literals and hold no calls.
    if (s.empty() || s[0] == '\'')
        return;
    // A text that starts with "[" is read as bracketed parts only. Each inner text, or the text of
    // the variable it names, is split again.
    const bool bracketsOnly = s[0] == '[';
    std::size_t i = 0;
    std::string holder;
    while (i < s.size()) {
        if (bracketsOnly) {
            TfrBracketed b = ReadBracketed(s, i);
            // No bracket opens at i, so the scan steps one character and tries again.
            if (b.close == i && s[i] != '[') {
                ++i;
                continue;
            }
            const std::string* var = VariableText(b.inner, holder);
            Split(var ? *var : b.inner);
            i = b.close + 1;
            continue;
        }
        std::size_t next = i;
        std::string name = ReadName(s, i, &next);
        if (next < s.size() && s[next] == '(') {
            TfrArguments args = ReadArguments(s, next);
            for (const std::string& p : args.p)
                Split(p);
            // Arguments are split first, so nested matches land before their caller: "SUM(MAX(a))"
            // yields "MAX(a)" and then "SUM(MAX(a))". The slice starts where the name began and
            // runs past ")".
            if (Matches(name))
                result_.push_back(s.substr(next - name.size(), args.next - (next - name.size())));
            i = args.next;
            continue;
        }
        // A plain name that is a variable is followed into its expression text.
        if (const std::string* var = VariableText(name, holder)) {
            Split(*var);
            i = next;
            continue;
        }
        i = next;
        if (i >= s.size())
            break;
        const char c = s[i];
        // Blanks, line ends and operators are stepped over. Any other character stops the scan
        // unless a name was just read.
        if (c == '\r' || c == ' ' || c == '*' || c == '+' || c == '-' || c == '/' || c == '<' || c == '=' ||
            c == '>') {
            ++i;
            continue;
        }
        if (name.empty())
            break;
    }
}

TAggregateFunctionsSplitter::TAggregateFunctionsSplitter(std::vector<std::string>& result,
                                                         const TfrVariables* variables)
    : TfrFunctionSplitter({"AVG", "COUNT", "MAX", "MIN", "SUM"}, variables, result)
{
}

void TAggregateFunctionsSplitter::SplitText(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        std::size_t i = 0;
        // Each bracketed part is wrapped again in brackets, so Split takes its brackets-only path.
        // With "Total [SUM(x)]", the result gains "SUM(x)".
        while ((i = line.find('[', i)) != std::string::npos) {
            TfrBracketed b = ReadBracketed(line, i);
            Split("[" + b.inner + "]");
            i = b.close + 1;
        }
    }
}

void TAggregateFunctionsSplitter::SplitScript(const std::vector<std::string>& compiled)
{
    // The compiled script's expressions are already in postfix form. Matched calls are collected
    // as they appear in that text.
    for (const std::string& e : TfrInterpretator::Expressions(compiled))
        Split(e);
}

// Only the pointer is stored and read; it is not owned here.
TfrScriptDialogs* ScriptDialogs() { return dialogs.load(); }
void SetScriptDialogs(TfrScriptDialogs* d) { dialogs.store(d); }

} // namespace vantaro
