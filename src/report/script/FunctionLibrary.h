// Function libraries of report expressions: the library base and the process-wide registry the
// report's function dispatcher asks in turn, the registry of function descriptions the designer lists
// by category, the function splitter that finds calls in expression texts (and its aggregate form),
// and the dialog interface behind INPUT and MESSAGEBOX.
#pragma once

#include "base/Variant.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantaro {

class TfrVariables;
class TfrParser;
struct TfrScriptSession;

class TfrFunctionLibrary {
public:
    virtual ~TfrFunctionLibrary() = default;

    // Names the library answers, upper case; the position is the function number.
    std::vector<std::string> List;

    // The name of the library's class: the registry keeps one instance per class.
    virtual std::string ClassName() const = 0;
    // Answers the call when the name is in List (case-insensitive). p1..p3 are argument texts; `session`
    // is the calling script session (its parser evaluates arguments, its aggregate state is the one the
    // aggregates read). One library serves every session at once: it keeps no state of a call.
    virtual bool HandlesCall(TfrScriptSession& session, const std::string& name, const Variant& p1,
                             const Variant& p2, const Variant& p3, Variant& val);
    virtual void CallFunction(TfrScriptSession& session, int number, const Variant& p1, const Variant& p2,
                              const Variant& p3, Variant& val) = 0;

    // Registers a description of a function in the process-wide registry, owned by this library.
    void AddDescription(const std::string& name, const std::string& category, const std::string& description);

protected:
    // Evaluates an argument text with the calling session's argument parser.
    static Variant Evaluate(TfrScriptSession& session, const Variant& argument);
};

// The registered libraries at one moment, in registration order; holding the list keeps them alive.
struct TfrLibraryList {
    std::vector<TfrFunctionLibrary*> libraries;
    std::vector<std::shared_ptr<TfrFunctionLibrary>> owners;
};
// Library registry (process-wide, safe to use from any thread). The standard library is registered on
// first use.
std::shared_ptr<const TfrLibraryList> FunctionLibraries();
// At most this many libraries; registering more raises an error.
inline constexpr int kMaxFunctionLibraries = 32;
// Creates and appends one instance unless a library of the same class name is registered.
void RegisterLibrary(const std::function<std::unique_ptr<TfrFunctionLibrary>()>& create);
template <typename T>
void RegisterLibrary()
{
    RegisterLibrary([] { return std::unique_ptr<TfrFunctionLibrary>(new T()); });
}
// Removes the library of that class name together with its descriptions.
void UnregisterLibrary(const std::string& className);

struct TfrFunctionDesc {
    const TfrFunctionLibrary* library = nullptr;
    std::string libraryClass;
    std::string name;
    std::string category;
    std::string description; // call form, "/", explanation
};

// The descriptions of installed functions, for the designer's function list and help line.
class TfrInstalledFunctions {
public:
    // Ignored when the category is empty or the exact name (case-sensitive) is already there.
    void Add(const TfrFunctionLibrary* library, const std::string& name, const std::string& category,
             const std::string& description);
    // First description whose name matches without regard to case; empty when none.
    std::string DescriptionOf(const std::string& name) const;
    // Distinct categories, sorted.
    std::vector<std::string> Categories() const;
    // Names of the category, sorted; "所有函数" or an empty category gives every name.
    std::vector<std::string> FunctionsOf(const std::string& category) const;
    // Drops the records of every library with the class name of `library`.
    void RemoveLibrary(const TfrFunctionLibrary* library);
    std::vector<TfrFunctionDesc> Items() const
    {
        std::lock_guard guard(lock_);
        return items_;
    }

private:
    mutable std::mutex lock_;
    std::vector<TfrFunctionDesc> items_;
};

// Process-wide; every member is safe to call from any thread.
TfrInstalledFunctions& InstalledFunctions();

// Finds calls of the matched function names in an expression text, following names of the variable
// list into their expression texts. Calls are collected as written, name through ")".
class TfrFunctionSplitter {
public:
    TfrFunctionSplitter(std::vector<std::string> matchNames, const TfrVariables* variables,
                        std::vector<std::string>& result);
    void Split(const std::string& text);

    // Variables whose texts refer to each other are followed this deep, then left alone.
    static constexpr int kMaxDepth = 32;

protected:
    std::vector<std::string> match_;
    const TfrVariables* vars_;
    std::vector<std::string>& result_;
    int depth_ = 0;

    bool Matches(const std::string& name) const;
    const std::string* VariableText(const std::string& name, std::string& holder) const;
};

// The splitter for SUM, AVG, MIN, MAX and COUNT over the report dictionary's variables.
class TAggregateFunctionsSplitter : public TfrFunctionSplitter {
public:
    TAggregateFunctionsSplitter(std::vector<std::string>& result, const TfrVariables* variables);
    // Every bracketed part of every line.
    void SplitText(const std::vector<std::string>& lines);
    // Every expression of a compiled script.
    void SplitScript(const std::vector<std::string>& compiled);
};

// The modal dialogs of INPUT and MESSAGEBOX. The program installs a window implementation
// (SetScriptDialogs); a script session may carry its own (TfrScriptSession::Dialogs), which comes
// first. Without either INPUT returns its default text and MESSAGEBOX answers 0.
class TfrScriptDialogs {
public:
    virtual ~TfrScriptDialogs() = default;
    // Input box with a window title, a prompt and an edit field holding `value`; false when cancelled.
    virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
    // Message box with platform button and icon flags ("mb_" constants); the button code pressed.
    virtual int MessageBox(const std::string& text, const std::string& title, int flags) = 0;
};
TfrScriptDialogs* ScriptDialogs();
void SetScriptDialogs(TfrScriptDialogs* dialogs); // not owned; nullptr removes

} // namespace vantaro
