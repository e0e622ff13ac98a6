/*
 * Parses a formula into a flat array of syntax nodes by precedence climbing, pulling one token at
 * a time from the text. Parse reads an operand through Prefix and then folds in the operators that
 * follow, while NeedNumber and NeedSet keep number and set expressions apart. The first fault is
 * recorded and turns the input into an ended one, so the recursion unwinds without exceptions.
 * Nodes refer to each other by index and operands are appended before the node that uses them, an
 * order that Subtree relies on to renumber in one ascending sweep.
 */
#include "syntax.h"

#include <array>
#include <cstdint>

#include "decimal.h"
#include "operators.h"

namespace {

enum class Tok : unsigned char {
    End, Number, Name, And, Or, Not, In, Exists, Forall,
    Plus, Minus, Star, Slash, Caret, LParen, RParen, LBracket, RBracket, Comma, Colon,
    Le, Lt, Ge, Gt, Eq,
};

struct Token {
    Tok kind = Tok::End;
    std::size_t pos = 0, len = 0;  // bytes of the text
    double lo = 0, hi = 0;         // Number
};

// Binding strength of the operators that follow an operand; 0 for anything else.
constexpr int kOr = 1, kAnd = 2, kNot = 3, kRelation = 4, kSum = 5, kProduct = 6, kUnary = 7, kPower = 8;

// The 0 for other tokens is what ends the loop in Parse at a bracket, a comma, a colon or the end.
// kNot and kUnary are not returned here: they serve as lower limits for the operands of the prefix
// operators and for exponents.
int Precedence(Tok t) {
    switch (t) {
        case Tok::Or: return kOr;
        case Tok::And: return kAnd;
        case Tok::Le: case Tok::Lt: case Tok::Ge: case Tok::Gt: case Tok::Eq: case Tok::In: return kRelation;
        case Tok::Plus: case Tok::Minus: return kSum;
        case Tok::Star: case Tok::Slash: return kProduct;
        case Tok::Caret: return kPower;
        default: return 0;
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// At most max characters of s, marked when cut.
std::string Excerpt(std::string_view s, std::size_t max = 24) {
    return s.size() <= max ? std::string(s) : std::string(s.substr(0, max)) + "...";
}

// Offsets and columns fit an int.
constexpr std::size_t kMaxLength = 1u << 28;

class Parser {
public:
    Parser(std::string_view text, const SymbolTable& symbols, SyntaxTree& tree, SyntaxError& error)
        : text_(text), symbols_(symbols), tree_(tree), error_(error) {}

    bool Run() {
        // The caller's tree may hold an earlier result. The root stays -1 until the parse has
        // succeeded, so a failed parse leaves no root even though nodes may have been appended.
        tree_.nodes.clear();
        tree_.root = -1;
        if (text_.size() > kMaxLength)
            return Fail(0, "expected a formula of at most " + std::to_string(kMaxLength) + " bytes");
        Next();
        if (tok_.kind == Tok::End && !failed_)
            return Fail(tok_.pos, "expected a formula such as x^2 + y^2 <= 1, found an empty formula");
        const Operand set = Parse(kOr);
        NeedSet(set);
        // Parse stops at a token it cannot use as an operator, such as the stray bracket in "x < 1
        // )". Without this check the rest of the text would be ignored.
        if (!failed_ && tok_.kind != Tok::End)
            Fail(tok_.pos, "expected 'and', 'or' or the end of the formula, found " + Describe(tok_));
        if (failed_) return false;
        tree_.root = set.node;
        // The nodes hold byte offsets until here: one pass turns them into columns.
        std::vector<int> columns;
        for (SyntaxNode& n : tree_.nodes) {
            // The table has at least one entry, so it is built once; calling Column for each node
            // would rescan the text every time.
            if (columns.empty()) columns = ColumnTable();
            n.column = columns[static_cast<std::size_t>(n.column)];
        }
        return true;
    }

private:
    struct Operand {
        int node = -1;
        std::size_t start = 0;  // byte where its text starts
    };

    // Records the first fault only; from then on the input reads as ended, so every
    // loop stops and every caller unwinds.
    bool Fail(std::size_t pos, std::string message) {
        // Callers build the message before this call, so Describe(tok_) in it still sees the
        // offending token, which is replaced below. Next returns at once after a fault, so the
        // replacement stays in place.
        if (!failed_) {
            failed_ = true;
            error_.message = std::move(message);
            error_.column = Column(pos);
        }
        tok_ = Token{Tok::End, text_.size(), 0};
        return false;
    }

    // The column of every byte offset, and of the end.
    std::vector<int> ColumnTable() const {
        // One entry more than there are bytes, so that the offset just past the text has a column
        // too.
        std::vector<int> columns(text_.size() + 1);
        int column = 1;
        for (std::size_t i = 0; i < text_.size(); ++i) {
            columns[i] = column;
            // Bytes of the form 10xxxxxx continue a UTF-8 character, so the column advances on the
            // other bytes, as it does in Column.
            if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
        }
        columns[text_.size()] = column;
        return columns;
    }

    int Column(std::size_t pos) const {
        int column = 1;
        for (std::size_t i = 0; i < pos && i < text_.size(); ++i)
            if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
        return column;
    }

    std::string Describe(const Token& t) const {
        const std::string_view s = text_.substr(t.pos, t.len);
        switch (t.kind) {
            case Tok::End: return "the end of the formula";
            case Tok::Number: return "the number " + Excerpt(s);
            default: return "'" + Excerpt(s) + "'";
        }
    }

    Operand Node(Syntax kind, int a, int b, std::size_t start) {
        // After a fault this may still append nodes whose operands are -1. Run then returns false
        // with no root set, so such nodes are not part of any result.
        SyntaxNode n;
        n.kind = kind;
        n.a = a;
        n.b = b;
        n.column = static_cast<int>(start);  // a byte offset until Run ends
        tree_.nodes.push_back(n);
        return {static_cast<int>(tree_.nodes.size()) - 1, start};
    }

    // A node of -1 is an operand that a fault left empty. Testing it first keeps the index valid.
    bool IsSetNode(const Operand& o) const { return o.node >= 0 && IsSet(tree_.nodes[o.node].kind); }

    void NeedNumber(const Operand& o) {
        // Blames the start of the operand, while NeedSet blames the token after it: "(x < 1) + 2"
        // is faulted at its opening bracket, "x + 1" at the end, where the relation is missing.
        if (!failed_ && IsSetNode(o)) Fail(o.start, "expected a number expression, found a set");
    }
    // A set is needed where the operand o ends, at the current token.
    void NeedSet(const Operand& o) {
        if (!failed_ && !IsSetNode(o))
            Fail(tok_.pos, "expected a relation (<=, <, >=, >, = or in) after the expression, found " + Describe(tok_));
    }
    void Expect(Tok kind, std::string_view what) {
        if (failed_) return;
        if (tok_.kind != kind) {
            Fail(tok_.pos, "expected " + std::string(what) + ", found " + Describe(tok_));
            return;
        }
        Next();
    }

    // One level of nesting deeper, for what the construct at byte `opener` encloses (a
    // bracket's contents, a call's arguments, the operand of - or not, an exponent); false,
    // and the fault recorded at the opener, past kMaxNesting. Leave() ends the level.
    bool Enter(std::size_t opener) {
        // A failed Enter does not raise depth_, so callers must call Leave only after a true
        // result. The limit bounds the recursion of the parser, and so its use of the call stack.
        if (depth_ < kMaxNesting) {
            ++depth_;
            return true;
        }
        Fail(opener, "expected a simpler formula: it nests deeper than " + std::to_string(kMaxNesting) + " levels");
        return false;
    }
    void Leave() { --depth_; }
    Operand Nested(std::size_t opener, int minPrec) {
        if (!Enter(opener)) return {};
        const Operand o = Parse(minPrec);
        Leave();
        return o;
    }

    // Recursion without an opener climbs the precedences, so it is at most kPower deep
    // between two levels of nesting.
    Operand Parse(int minPrec) {
        // minPrec is the weakest operator this call may take; a weaker one is left for a caller
        // further out. In "1 + 2 * 3" the right side of + is parsed with limit 6, takes the
        // product and returns 2 * 3 as one operand.
        Operand left = Prefix();
        for (;;) {
            // A copy, because Next overwrites tok_ while the kind and position of the operator are
            // needed after the right operand is read.
            const Token op = tok_;
            const int prec = Precedence(op.kind);
            if (failed_ || prec == 0 || prec < minPrec) break;
            if (prec == kOr || prec == kAnd) {
                // Checked before Next, since NeedSet reports at the current token: in "x and y <
                // 1" the relation is missing at "and".
                NeedSet(left);
                Next();
                // One level above the operator, so an equal operator is left to this loop and
                // groups to the left: "a or b or c" becomes (a or b) or c. For "or" the limit is
                // 2, which lets the right side take a whole "and".
                const Operand right = Parse(prec + 1);
                NeedSet(right);
                left = Node(prec == kOr ? Syntax::Or : Syntax::And, left.node, right.node, left.start);
            } else if (op.kind == Tok::In) {
                left = Interval(left);
            } else if (prec == kRelation) {
                left = Chain(left);
            } else {
                NeedNumber(left);
                Next();
                // ^ binds to the right and takes a signed exponent: 2^-x^2 is 2^(-(x^2)).
                const Operand right = op.kind == Tok::Caret ? Nested(op.pos, kUnary) : Parse(prec + 1);
                // With limit kUnary the exponent takes a following ^ itself, so 2^3^2 is 2^(3^2),
                // while "2^3*x" leaves the * to this loop. Each ^ in such a tower costs one level
                // of nesting, as it recurses.
                NeedNumber(right);
                left = Node(Arithmetic(op.kind), left.node, right.node, left.start);
            }
        }
        return left;
    }

    static Syntax Arithmetic(Tok t) {
        switch (t) {
            case Tok::Plus: return Syntax::Add;
            case Tok::Minus: return Syntax::Sub;
            case Tok::Star: return Syntax::Mul;
            case Tok::Slash: return Syntax::Div;
            // Parse sends only sum, product and power tokens here, so what remains is the caret.
            default: return Syntax::Pow;
        }
    }

    // a op b, with >= and > as <= and < on swapped operands.
    Operand Relation(Tok op, const Operand& a, const Operand& b, std::size_t start) {
        // start is passed separately because the swap would otherwise move the column: "x >= 2"
        // becomes Le with operands 2 and x, yet its column is still that of x.
        switch (op) {
            case Tok::Le: return Node(Syntax::Le, a.node, b.node, start);
            case Tok::Lt: return Node(Syntax::Lt, a.node, b.node, start);
            case Tok::Ge: return Node(Syntax::Le, b.node, a.node, start);
            case Tok::Gt: return Node(Syntax::Lt, b.node, a.node, start);
            default: return Node(Syntax::Eq, a.node, b.node, start);
        }
    }

    // left op1 e1 op2 e2 ...: the conjunction of left op1 e1, e1 op2 e2, ...
    Operand Chain(Operand left) {
        // The left side may already be a set, as in "(1 <= x) <= 2"; the brackets break the chain,
        // and this reports it.
        NeedNumber(left);
        const std::size_t start = left.start;
        Operand set;
        while (!failed_ && Precedence(tok_.kind) == kRelation && tok_.kind != Tok::In) {
            const Tok op = tok_.kind;
            Next();
            // The limit kSum leaves the next relation sign to this loop, so it continues the chain
            // and is not swallowed by the right operand.
            const Operand right = Parse(kSum);
            NeedNumber(right);
            const Operand r = Relation(op, left, right, start);
            // set.node is -1 until the first link. "1 <= x < 3" gives Le(1, x), then Lt(x, 3),
            // then the And of the two.
            set = set.node < 0 ? r : Node(Syntax::And, set.node, r.node, start);
            // The middle expression is parsed once and its node is used by both relations, so the
            // result is a graph with shared nodes and not a strict tree.
            left = right;
        }
        return set;
    }

    // [a, b] after 'in', one level of nesting; false at a fault.
    bool Bracketed(Operand& a, Operand& b) {
        const std::size_t bracket = tok_.pos;
        Expect(Tok::LBracket, "'[' after 'in'");
        if (failed_ || !Enter(bracket)) return false;
        // The bounds are parsed at the weakest level although they must be numbers: a set there is
        // then read whole and reported as a set, not as a missing comma.
        a = Parse(kOr);
        NeedNumber(a);
        Expect(Tok::Comma, "','");
        b = Parse(kOr);
        NeedNumber(b);
        Leave();
        Expect(Tok::RBracket, "']'");
        // On true, a and b both hold number nodes, so the callers can build on them without
        // another check.
        return !failed_;
    }

    // f in [a, b]: a <= f and f <= b.
    Operand Interval(const Operand& f) {
        NeedNumber(f);
        Next();
        Operand a, b;
        if (!Bracketed(a, b)) return {};
        // Both relations use the one node of f, so "x in [0, 2]" becomes Le(0, x) and Le(x, 2)
        // over a single x. Both ends belong to the interval.
        const Operand low = Node(Syntax::Le, a.node, f.node, f.start);
        const Operand high = Node(Syntax::Le, f.node, b.node, f.start);
        return Node(Syntax::And, low.node, high.node, f.start);
    }

    Operand Prefix() {
        // A copy that outlives the calls to Next below; Name, Quantifier and Call receive it by
        // reference and read it after tok_ has moved on.
        const Token t = tok_;
        switch (t.kind) {
            case Tok::Number: {
                Next();
                Operand n = Node(Syntax::Number, -1, -1, t.pos);
                tree_.nodes[n.node].lo = t.lo;
                tree_.nodes[n.node].hi = t.hi;
                return n;
            }
            case Tok::Name: return Name(t);
            case Tok::Minus: {
                Next();
                // kUnary lies above the product and below the power: "-x^2" is -(x^2), while "-x *
                // y" is (-x) * y.
                const Operand a = Nested(t.pos, kUnary);
                NeedNumber(a);
                return Node(Syntax::Neg, a.node, -1, t.pos);
            }
            case Tok::Not: {
                Next();
                // kNot lies below the relations and above "and", so "not x < 1 and y < 2" negates
                // x < 1 alone.
                const Operand a = Nested(t.pos, kNot);
                NeedSet(a);
                return Node(Syntax::Not, a.node, -1, t.pos);
            }
            case Tok::Exists: case Tok::Forall: return Quantifier(t);
            case Tok::LParen: {
                Next();
                Operand inner = Nested(t.pos, kOr);
                Expect(Tok::RParen, "')'");
                // Brackets make no node of their own. Moving the start to the bracket makes later
                // faults, and nodes built with this as their left operand, point at it.
                inner.start = t.pos;
                return inner;
            }
            default:
                Fail(t.pos, "expected a number, " + Unknowns() + ", pi, e, a function, '(' or 'not', found " + Describe(t));
                return {};
        }
    }

    Operand Name(const Token& t) {
        const std::string_view name = text_.substr(t.pos, t.len);
        Next();
        // Symbols are looked up before the constants and functions, so a given symbol named e
        // hides the constant. Next has already run, so tok_ is the token after the name, which
        // Call and the check for '(' below rely on.
        if (const int var = symbols_.Find(name); var >= 0) {
            Operand o = Node(Syntax::Var, -1, -1, t.pos);
            tree_.nodes[static_cast<std::size_t>(o.node)].var = var;
            return o;
        }
        if (name == "pi") return Node(Syntax::Pi, -1, -1, t.pos);
        if (name == "e") return Node(Syntax::E, -1, -1, t.pos);
        if (const Operator* f = FunctionNamed(name)) return Call(*f, t);
        if (tok_.kind == Tok::LParen)
            Fail(t.pos, "unknown function '" + Excerpt(name) + "': expected " + FunctionList());
        else
            Fail(t.pos, "unknown name '" + Excerpt(name) + "': expected " + Unknowns() + ", pi, e or a function");
        return {};
    }

    // exists (forall) NAME in [A, B]: S, S as far to the right as it goes. The bound name
    // is a symbol of S only; it may not be a name already in use.
    Operand Quantifier(const Token& q) {
        const std::string word(text_.substr(q.pos, q.len));
        Next();
        const Token name = tok_;
        const std::string bound(text_.substr(name.pos, name.len));
        if (name.kind != Tok::Name) {
            Fail(name.pos, "expected the name of the variable '" + word + "' binds, found " + Describe(name));
            return {};
        }
        // Refusing names in use means that a bound variable cannot hide a symbol, a constant or a
        // function inside its body.
        if (symbols_.Find(bound) >= 0 || bound == "pi" || bound == "e" || FunctionNamed(bound)) {
            Fail(name.pos, "expected a new name for the variable '" + word + "' binds, found '" + Excerpt(bound) +
                               "', which is " + UseOf(bound));
            return {};
        }
        Next();
        Expect(Tok::In, "'in' after the bound variable");
        const std::size_t bracket = tok_.pos;
        Operand a, b;
        // The range is parsed before the name is added, so the bounds cannot mention the variable:
        // in "exists t in [0, t]: ..." the second t is looked up among the outer names.
        if (!Bracketed(a, b)) return {};
        Expect(Tok::Colon, "':' after the range");
        if (failed_) return {};
        const Operand range = Node(Syntax::Range, a.node, b.node, bracket);
        const int var = symbols_.Add(bound, SymbolKind::Bound);
        // The limit kOr starts afresh even after a tighter operator: in "x < 1 and exists t in [0,
        // 1]: y < t or y > 2" the body takes the "or" as well.
        const Operand body = Nested(q.pos, kOr);
        NeedSet(body);
        // Reached after a fault in the body too, so Add and Pop stay paired. Indices are reused
        // once a scope ends: with two unknowns, quantifiers side by side both bind variable 2,
        // while nested ones bind 2 and 3.
        symbols_.Pop();
        const Operand n = Node(q.kind == Tok::Exists ? Syntax::Exists : Syntax::Forall, range.node, body.node, q.pos);
        tree_.nodes[static_cast<std::size_t>(n.node)].var = var;
        return n;
    }

    // What a name in use is, for messages.
    std::string UseOf(const std::string& name) const {
        const int s = symbols_.Find(name);
        // Quantifier calls this for a name it found in use, so a name that is neither a symbol nor
        // a constant must be a function.
        if (s < 0) return name == "pi" || name == "e" ? "a constant" : "a function";
        switch (symbols_[s].kind) {
            case SymbolKind::Unknown: return "an unknown";
            case SymbolKind::Bound: return "bound already";
            default: return "a column";
        }
    }

    // The unknowns' names for messages: "x, y".
    std::string Unknowns() const { return symbols_[0].name + ", " + symbols_[1].name; }

    Operand Call(const Operator& f, const Token& name) {
        if (tok_.kind != Tok::LParen) {
            Fail(tok_.pos, "expected '(' after '" + std::string(f.name) + "', found " + Describe(tok_));
            return {};
        }
        Next();
        int args[2] = {-1, -1};
        int count = 0;
        if (!Enter(name.pos)) return {};
        // An empty list is let through to the count below, so "sin()" is told how many arguments
        // are expected and that 0 were found.
        if (tok_.kind != Tok::RParen) {
            for (;;) {
                const Operand a = Parse(kOr);
                NeedNumber(a);
                // Surplus arguments are parsed and counted but not kept, so the message for
                // "min(1, 2, 3)" can say 3 without writing past args.
                if (count < 2) args[count] = a.node;
                ++count;
                if (failed_ || tok_.kind != Tok::Comma) break;
                Next();
            }
        }
        Leave();
        Expect(Tok::RParen, "',' or ')'");
        if (!failed_ && count != f.arity)
            Fail(name.pos, "expected " + std::to_string(f.arity) + (f.arity == 1 ? " argument" : " arguments") +
                               " to '" + std::string(f.name) + "', found " + std::to_string(count));
        // With one argument the second operand stays -1, which marks it as unused.
        return Node(f.syntax, args[0], args[1], name.pos);
    }

    void Next() {
        if (failed_) return;
        std::size_t p = pos_;
        while (p < text_.size() && IsSpace(text_[p])) ++p;
        // The position is set after the spaces are skipped, so a fault points at the token itself
        // and not at the gap before it.
        tok_ = Token{Tok::End, p, 0};
        if (p == text_.size()) {
            pos_ = p;
            return;
        }
        const char c = text_[p];
        // A point starts a number only when a digit follows, so ".5" is lexed here and a lone
        // point is reported as an unexpected character. LexNumber thus gets at least one digit.
        if (IsDigit(c) || (c == '.' && p + 1 < text_.size() && IsDigit(text_[p + 1]))) {
            LexNumber(p);
            return;
        }
        if (IsNameStart(c)) {
            // The whole word is read before it is compared with the keywords, so "order" is one
            // name and not "or" followed by "der".
            std::size_t q = p;
            while (q < text_.size() && (IsNameStart(text_[q]) || IsDigit(text_[q]))) ++q;
            const std::string_view name = text_.substr(p, q - p);
            tok_.kind = name == "and" ? Tok::And : name == "or" ? Tok::Or : name == "not" ? Tok::Not
                      : name == "in"  ? Tok::In : name == "exists" ? Tok::Exists : name == "forall" ? Tok::Forall
                                      : Tok::Name;
            tok_.len = q - p;
            pos_ = q;
            return;
        }
        // The next character is needed to tell <= from < and >= from >; at the end of the text the
        // zero matches neither.
        const char d = p + 1 < text_.size() ? text_[p + 1] : '\0';
        tok_.len = 1;
        switch (c) {
            case '+': tok_.kind = Tok::Plus; break;
            case '-': tok_.kind = Tok::Minus; break;
            case '*': tok_.kind = Tok::Star; break;
            case '/': tok_.kind = Tok::Slash; break;
            case '^': tok_.kind = Tok::Caret; break;
            case '(': tok_.kind = Tok::LParen; break;
            case ')': tok_.kind = Tok::RParen; break;
            case '[': tok_.kind = Tok::LBracket; break;
            case ']': tok_.kind = Tok::RBracket; break;
            case ',': tok_.kind = Tok::Comma; break;
            case ':': tok_.kind = Tok::Colon; break;
            case '=': tok_.kind = Tok::Eq; break;
            case '<': tok_.kind = d == '=' ? Tok::Le : Tok::Lt; tok_.len = d == '=' ? 2 : 1; break;
            case '>': tok_.kind = d == '=' ? Tok::Ge : Tok::Gt; tok_.len = d == '=' ? 2 : 1; break;
            default:
                Fail(p, "expected a number, a name, an operator or a bracket, found " + Character(p));
                return;
        }
        pos_ = p + tok_.len;
    }

    // The character at byte p, quoted: a whole UTF-8 sequence when it is one, else the
    // byte in hexadecimal. A control character is a byte.
    std::string Character(std::size_t p) const {
        const auto b = static_cast<unsigned char>(text_[p]);
        // The first byte gives the length: C2 to DF start two bytes, E0 to EF three, F0 to F4
        // four. The line below resets F5 and above, which the three-byte test also catches, to
        // one.
        std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
        if (b >= 0xF5 || b < 0x80) n = 1;
        // A sequence cut off by the end of the text, or with a wrong following byte, is reported
        // as its first byte in hexadecimal, so the message does not quote a broken character.
        bool whole = p + n <= text_.size();
        for (std::size_t i = 1; whole && i < n; ++i)
            whole = (static_cast<unsigned char>(text_[p + i]) & 0xC0) == 0x80;
        if (b >= 0x20 && b < 0x7F) return "the character '" + std::string(1, static_cast<char>(b)) + "'";
        if (b >= 0x80 && n > 1 && whole) return "the character '" + std::string(text_.substr(p, n)) + "'";
        static const char kHex[] = "0123456789abcdef";
        return std::string("the byte 0x") + kHex[b >> 4] + kHex[b & 15];
    }

    // digits [. digits] [e [sign] digits], or . digits [...]. An e right after the
    // digits always starts the exponent (no formula has a name there), so 2e and 1e+
    // ask for the exponent's digits.
    void LexNumber(std::size_t p) {
        // The digits are collected without the point, and exp10 records where it stood: "12.5e3"
        // gives "125" with exp10 = -1 + 3 = 2, that is 125 * 10^2.
        std::string digits;
        std::int64_t exp10 = 0;
        std::size_t q = p;
        for (; q < text_.size() && IsDigit(text_[q]); ++q) digits += text_[q];
        if (q < text_.size() && text_[q] == '.') {
            for (++q; q < text_.size() && IsDigit(text_[q]); ++q) {
                digits += text_[q];
                --exp10;
            }
        }
        if (q < text_.size() && (text_[q] == 'e' || text_[q] == 'E')) {
            std::size_t r = q + 1;
            bool negative = false;
            if (r < text_.size() && (text_[r] == '+' || text_[r] == '-')) negative = text_[r++] == '-';
            if (r == text_.size() || !IsDigit(text_[r])) {
                Fail(r, "expected the digits of the exponent after '" + std::string(text_.substr(q, r - q)) +
                            "', found " + (r == text_.size() ? std::string("the end of the formula") : Character(r)));
                return;
            }
            std::int64_t e = 0;
            constexpr std::int64_t kCap = 1'000'000'000'000'000;  // far past any double
            for (; r < text_.size() && IsDigit(text_[r]); ++r)
                if (e < kCap) e = e * 10 + (text_[r] - '0');
            exp10 += negative ? -e : e;
            q = r;
        }
        // The token is completed before the range check, because the message there describes it by
        // its text.
        tok_.kind = Tok::Number;
        tok_.len = q - p;
        pos_ = q;
        const DecimalBounds bounds = EncloseDecimal(digits, exp10);
        if (!bounds.finite) {
            Fail(p, "expected a number no larger than the largest double, 1.7976931348623157e308, found " +
                        Describe(tok_));
            return;
        }
        tok_.lo = bounds.lo;
        tok_.hi = bounds.hi;
    }

    std::string_view text_;
    // A copy, so that binding and removing variables leaves the caller's table unchanged.
    SymbolTable symbols_;  // the given symbols, then the bound variables in scope
    SyntaxTree& tree_;
    SyntaxError& error_;
    std::size_t pos_ = 0;
    Token tok_;
    bool failed_ = false;
    int depth_ = 0;
};

}  // namespace

bool ParseSyntax(std::string_view text, const SymbolTable& symbols, SyntaxTree& tree, SyntaxError& error) {
    return Parser(text, symbols, tree, error).Run();
}

bool ParseSyntax(std::string_view text, SyntaxTree& tree, SyntaxError& error) {
    static const SymbolTable plane;
    return ParseSyntax(text, plane, tree, error);
}

SyntaxTree Subtree(const SyntaxTree& tree, int k) {
    // First a mark, then a map: -1 means not reached, 0 reached, and the second loop replaces the
    // 0 by the new index. k + 1 entries are enough because operands have smaller indices than
    // their node.
    std::vector<int> index(static_cast<std::size_t>(k) + 1, -1);
    std::vector<int> pending{k};
    index[static_cast<std::size_t>(k)] = 0;
    // An explicit stack, since a long sum leans left and can be far deeper than the nesting limit.
    // The mark keeps a node shared by two relations from being visited twice.
    while (!pending.empty()) {
        const SyntaxNode& n = tree.nodes[static_cast<std::size_t>(pending.back())];
        pending.pop_back();
        for (int c : {n.a, n.b})
            if (c >= 0 && index[static_cast<std::size_t>(c)] < 0) {
                index[static_cast<std::size_t>(c)] = 0;
                pending.push_back(c);
            }
    }
    SyntaxTree sub;
    for (int i = 0; i <= k; ++i) {
        if (index[static_cast<std::size_t>(i)] < 0) continue;
        index[static_cast<std::size_t>(i)] = static_cast<int>(sub.nodes.size());
        SyntaxNode n = tree.nodes[static_cast<std::size_t>(i)];
        // Operands come earlier in the array, so their new indices are known by now. In "x < 1 and
        // y < 2" the second relation is node 5 over nodes 3 and 4; its subtree holds them as 0 and
        // 1, with the relation as 2.
        if (n.a >= 0) n.a = index[static_cast<std::size_t>(n.a)];
        if (n.b >= 0) n.b = index[static_cast<std::size_t>(n.b)];
        sub.nodes.push_back(n);
    }
    // Node k is the last one copied, so it is the root. Columns and variable indices are carried
    // over unchanged and still refer to the whole formula.
    sub.root = static_cast<int>(sub.nodes.size()) - 1;
    return sub;
}
