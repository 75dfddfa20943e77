/*
 * Shows web pages in a view: it takes HTML from a string, a file, an http or https reply or an
 * about address, runs the inline scripts in a Duktape heap of the page's own, and draws through a
 * WebDocument inside a scroll view. A load passes from its entry point through a queued run loop
 * step to commit, which swaps in the new page. mLoad numbers the loads, and deferred steps compare
 * their number with it, so a replaced or stopped load goes no further. The prelude builds the
 * script's document and calls back through natives that find the view in the heap stash. After an
 * outermost evaluation, the body that script built is read back as markup for drawing.
 */
#include "platform/web/UIWebView.h"

#include "platform/base/RunLoop.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLErrors.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/web/WebDocument.h"
#include "platform/web/WebLocalStorage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <duktape.h>
#include <optional>

namespace pf {

namespace {

// The document, window and storage of a page, over the natives in N. ES5 only.
constexpr const char* kPagePrelude = R"JS((function (N, info) {
var g = (function () { return this; })();
var frames = {}, nextFrame = 1, domain = info.hostname, html;
function hidden(object, name, value) {
    Object.defineProperty(object, name, { value: value, writable: true, configurable: true, enumerable: false });
}
function Element(tag) {
    this.tagName = String(tag).toUpperCase();
    this.nodeName = this.tagName;
    this.nodeType = 1;
    this.parentNode = null;
    this.firstChild = null;
    this.lastChild = null;
    this.previousSibling = null;
    this.nextSibling = null;
    this.style = {};
    this.attributes = {};
    this.id = '';
    this.onload = null;
    hidden(this, '__text', '');
}
// Children are linked through their siblings, so adding and removing one costs the same however many there are.
Object.defineProperty(Element.prototype, 'childNodes', { get: function () {
    var list = [];
    for (var n = this.firstChild; n; n = n.nextSibling) list.push(n);
    return list;
} });
function connected(node) {
    for (; node; node = node.parentNode) { if (node === html) return true; }
    return false;
}
function frameLoad(el) {
    if (N.frameSource(el.src)) { var id = nextFrame++; frames[id] = el; N.scheduleFrameLoad(id); }
}
function loadFrames(node) {
    if (node.tagName === 'IFRAME' && node.src !== '') frameLoad(node);
    for (var n = node.firstChild; n; ) { var next = n.nextSibling; loadFrames(n); n = next; }
}
Element.prototype.appendChild = function (child) {
    if (!(child instanceof Element)) throw new TypeError('appendChild: the argument is not a node');
    for (var n = this; n; n = n.parentNode) { if (n === child) throw new Error('HierarchyRequestError'); }
    if (child.parentNode) child.parentNode.removeChild(child);
    child.parentNode = this;
    child.previousSibling = this.lastChild;
    child.nextSibling = null;
    if (this.lastChild) this.lastChild.nextSibling = child; else this.firstChild = child;
    this.lastChild = child;
    if (connected(this)) loadFrames(child);
    return child;
};
Element.prototype.removeChild = function (child) {
    if (!(child instanceof Element) || child.parentNode !== this) throw new Error('NotFoundError');
    if (child.previousSibling) child.previousSibling.nextSibling = child.nextSibling; else this.firstChild = child.nextSibling;
    if (child.nextSibling) child.nextSibling.previousSibling = child.previousSibling; else this.lastChild = child.previousSibling;
    child.parentNode = child.previousSibling = child.nextSibling = null;
    return child;
};
Element.prototype.remove = function () { if (this.parentNode) this.parentNode.removeChild(this); };
// Named elements (<meta>, form fields) and the content of a <meta>, both kept as attributes.
['name', 'content'].forEach(function (key) {
    Object.defineProperty(Element.prototype, key, { enumerable: true, configurable: true,
        get: function () { var v = this.getAttribute(key); return v === null ? '' : v; },
        set: function (v) { this.setAttribute(key, v); } });
});
Object.defineProperty(Element.prototype, 'textContent', { enumerable: true, configurable: true,
    get: function () {
        var text = this.__text;
        for (var n = this.firstChild; n; n = n.nextSibling) text += n.textContent;
        return text;
    },
    set: function (v) {
        while (this.firstChild) this.removeChild(this.firstChild);
        this.__text = String(v);
    } });
Element.prototype.focus = function () { if (connected(this)) active = this; };
Element.prototype.blur = function () { if (active === this) active = body; };
Element.prototype.setAttribute = function (name, value) {
    name = String(name).toLowerCase();
    value = String(value);
    if (name === 'src' && this.tagName === 'IFRAME') { this.src = value; return; }
    this.attributes[name] = value;
    if (name === 'id') this.id = value;
};
Element.prototype.getAttribute = function (name) {
    name = String(name).toLowerCase();
    return Object.prototype.hasOwnProperty.call(this.attributes, name) ? this.attributes[name] : null;
};
function makeElement(tag) {
    var el = new Element(tag);
    if (el.tagName === 'IFRAME') {
        var src = '';
        Object.defineProperty(el, 'src', { enumerable: true, get: function () { return src; },
            set: function (v) {
                src = String(v);
                el.attributes.src = src;
                if (src !== '' && connected(el)) frameLoad(el);
            } });
    }
    return el;
}
function find(node, test, out) {
    if (test(node)) out.push(node);
    for (var n = node.firstChild; n; n = n.nextSibling) find(n, test, out);
    return out;
}
html = makeElement('html');
var head = makeElement('head'), body = makeElement('body'), active = body;
html.appendChild(head);
html.appendChild(body);
var location = {};
['href', 'protocol', 'host', 'hostname', 'port', 'pathname', 'search', 'hash', 'origin'].forEach(function (key) {
    Object.defineProperty(location, key, { enumerable: true, get: function () { return info[key]; },
        set: function (v) {
            if (key === 'href') N.navigate(String(v));
            else if (key === 'hash') N.navigate(info.href.split('#')[0] + '#' + String(v).replace(/^#/, ''));
        } });
});
hidden(location, 'assign', function (u) { N.navigate(String(u)); });
hidden(location, 'replace', function (u) { N.navigate(String(u)); });
hidden(location, 'reload', function () { N.navigate(info.href); });
hidden(location, 'toString', function () { return info.href; });
var locationProperty = { enumerable: true, configurable: true, get: function () { return location; },
    set: function (v) { N.navigate(String(v)); } };
var document = {
    nodeType: 9, documentElement: html, head: head, body: body,
    createElement: function (tag) { return makeElement(tag); },
    getElementById: function (id) {
        id = String(id);
        return find(html, function (n) { return n.id === id; }, [])[0] || null;
    },
    getElementsByTagName: function (tag) {
        tag = String(tag).toUpperCase();
        return find(html, function (n) { return tag === '*' || n.tagName === tag; }, []);
    },
    getElementsByName: function (name) {
        name = String(name);
        return find(html, function (n) { return n.getAttribute('name') === name; }, []);
    }
};
function titleElement() { return find(html, function (n) { return n.tagName === 'TITLE'; }, [])[0] || null; }
Object.defineProperty(document, 'title', { enumerable: true,
    get: function () {
        var t = titleElement();
        return t ? t.textContent.replace(/[ \t\n\r\f]+/g, ' ').replace(/^ | $/g, '') : '';
    },
    set: function (v) {
        var t = titleElement();
        if (!t) { t = makeElement('title'); head.appendChild(t); }
        t.textContent = String(v);
    } });
Object.defineProperty(document, 'activeElement', { enumerable: true, get: function () {
    if (!connected(active)) active = body;
    return active;
} });
Object.defineProperty(document, 'domain', { enumerable: true, get: function () { return domain; },
    set: function (v) {
        v = String(v).toLowerCase();
        if (!N.mayUseDomain(v)) throw new Error('SecurityError: "' + v + '" is neither the host nor a parent of it');
        domain = v;
    } });
Object.defineProperty(document, 'location', locationProperty);
Object.defineProperty(g, 'location', locationProperty);
var storage = {};
hidden(storage, 'getItem', function (k) { var v = N.storageGet(String(k)); return v === undefined ? null : v; });
hidden(storage, 'setItem', function (k, v) { N.storageSet(String(k), String(v)); });
hidden(storage, 'removeItem', function (k) { N.storageRemove(String(k)); });
hidden(storage, 'clear', function () { N.storageClear(); });
hidden(storage, 'key', function (i) { var keys = N.storageKeys(); return i >= 0 && i < keys.length ? keys[i] : null; });
Object.defineProperty(storage, 'length', { get: function () { return N.storageKeys().length; } });
var console = { log: function () { N.log(Array.prototype.map.call(arguments, String).join(' ')); } };
console.info = console.warn = console.error = console.debug = console.log;
g.window = g;
g.self = g;
g.top = g;
g.parent = g;
g.document = document;
g.console = console;
g.localStorage = storage;
g.onload = null;
g.alert = function (m) { N.alert(arguments.length ? String(m) : ''); };
hidden(g, '__pfFireFrameLoad', function (id) {
    var el = frames[id];
    delete frames[id];
    if (el && typeof el.onload === 'function') el.onload.call(el, { type: 'load', target: el });
});
// The markup's <title> (null: none) and <meta> elements (their attributes), before the page's scripts run.
hidden(g, '__pfHeadMarkup', function (title, metas) {
    if (title !== null) { var t = makeElement('title'); t.textContent = title; head.appendChild(t); }
    for (var i = 0; i < metas.length; ++i) {
        var m = makeElement('meta');
        for (var key in metas[i]) m.setAttribute(key, metas[i][key]);
        head.appendChild(m);
    }
});
// What script put into the body, as markup for drawing it (ids, classes, attributes and style properties kept).
function esc(t) {
    return String(t).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}
function styleText(n) {
    var out = [], st = n.style;
    if (typeof n.attributes.style === 'string') out.push(n.attributes.style);
    for (var k in st) {
        if (!Object.prototype.hasOwnProperty.call(st, k)) continue;
        var v = st[k];
        if (v === null || v === undefined || v === '' || typeof v === 'function' || typeof v === 'object') continue;
        out.push(k.replace(/[A-Z]/g, function (c) { return '-' + c.toLowerCase(); }) + ':' + String(v));
    }
    return out.join(';');
}
function markupOf(n, depth, budget) {
    var tag = n.tagName.toLowerCase();
    if (depth > 128 || !/^[a-z][a-z0-9-]*$/.test(tag) || tag === 'script' || tag === 'style') return '';
    var s = '<' + tag, attrs = n.attributes;
    for (var k in attrs) {
        if (Object.prototype.hasOwnProperty.call(attrs, k) && k !== 'style' && /^[a-z_:][a-z0-9_.:-]*$/.test(k))
            s += ' ' + k + '="' + esc(attrs[k]) + '"';
    }
    if (n.id !== '' && !Object.prototype.hasOwnProperty.call(attrs, 'id')) s += ' id="' + esc(n.id) + '"';
    if (typeof n.className === 'string' && n.className !== '' && !Object.prototype.hasOwnProperty.call(attrs, 'class'))
        s += ' class="' + esc(n.className) + '"';
    var st = styleText(n);
    if (st !== '') s += ' style="' + esc(st) + '"';
    s += '>' + esc(n.__text);
    for (var c = n.firstChild; c && s.length < budget; c = c.nextSibling) s += markupOf(c, depth + 1, budget - s.length);
    return s + '</' + tag + '>';
}
hidden(g, '__pfBodyMarkup', function () {
    var s = '';
    for (var c = body.firstChild; c && s.length < 262144; c = c.nextSibling) s += markupOf(c, 0, 262144 - s.length);
    return s;
});
hidden(g, '__pfFireLoad', function () {
    if (typeof g.onload === 'function') g.onload.call(g, { type: 'load', target: document });
});
}))JS";

// Works byte by byte and keeps the length, so an offset found in the folded text is valid in the
// original too. inlineScripts and headMarkup depend on that.
std::string lower(std::string text) {
    for (auto& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The inline scripts of a page in document order (scripts with a source are not fetched).
std::vector<std::string> inlineScripts(const std::string& html) {
    std::vector<std::string> scripts;
    // Tags are searched for in the folded copy, while the script text is cut from the original,
    // where case matters.
    std::string folded = lower(html);
    size_t at = 0;
    while ((at = folded.find("<script", at)) != std::string::npos) {
        size_t after = at + 7;
        // The name has to end here, otherwise a longer tag name that merely begins with "script"
        // would be taken for one.
        if (after < folded.size() && folded[after] != '>' && !std::isspace(static_cast<unsigned char>(folded[after])) &&
            folded[after] != '/') {
            at = after;
            continue;
        }
        size_t tagEnd = folded.find('>', after);
        // A tag or script that is not closed ends the search; the scripts gathered so far are
        // still returned.
        if (tagEnd == std::string::npos) break;
        std::string tag = folded.substr(at, tagEnd - at);
        size_t close = folded.find("</script", tagEnd + 1);
        if (close == std::string::npos) break;
        // The tag text is already folded, so SRC= is recognised too. A script with a source is
        // passed over together with any text inside it.
        bool external = tag.find("src=") != std::string::npos || tag.find("src =") != std::string::npos;
        // For "<script>a</script>" the tag ends at 7 and the closing tag starts at 9, so one
        // character from 8 is taken, and the search goes on from 17.
        if (!external) scripts.push_back(html.substr(tagEnd + 1, close - tagEnd - 1));
        at = close + 8;
    }
    return scripts;
}

// What the page's markup says in its head: the first <title>'s text and every <meta>'s attributes (names in lower
// case). Nothing else of the markup is read; script bodies and comments are passed over.
struct HeadMarkup {
    // Unset means that the markup has no title, which is different from an empty one: the prelude
    // adds a title element for an empty string but none for null.
    std::optional<std::string> title;
    // One entry for each meta tag in document order, holding name and value pairs in the order
    // written.
    std::vector<std::vector<std::pair<std::string, std::string>>> metas;
};

// The character references a title or an attribute value commonly holds; others stay as written.
std::string decodeReferences(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        size_t end = text.find(';', i);
        // Text such as "a & b" may have a semicolon much further on. At most nine characters are
        // accepted between the ampersand and the semicolon, which is enough for "#x10FFFF" with
        // its eight.
        if (end == std::string::npos || end - i > 10) {
            out += text[i];
            continue;
        }
        std::string name = text.substr(i + 1, end - i - 1);
        // Zero stands for "not decoded". Unknown names, malformed numbers and a reference to
        // character 0 all end that way, and then just the ampersand is copied here while the rest
        // follows as ordinary text.
        unsigned long code = 0;
        if (name == "amp")
            code = '&';
        else if (name == "lt")
            code = '<';
        else if (name == "gt")
            code = '>';
        else if (name == "quot")
            code = '"';
        else if (name == "apos")
            code = '\'';
        else if (name == "nbsp")
            code = 0xA0;
        else if (name.size() > 1 && name[0] == '#') {
            // "&#x41;" has the name "#x41", so two characters are dropped and "41" is read in base
            // 16, giving A. "&#65;" drops one and reads base 10 for the same letter.
            bool hex = name[1] == 'x' || name[1] == 'X';
            std::string digits = name.substr(hex ? 2 : 1);
            bool valid = !digits.empty();
            for (char c : digits)
                valid = valid && (hex ? std::isxdigit(static_cast<unsigned char>(c))
                                      : std::isdigit(static_cast<unsigned char>(c)));
            if (valid) code = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
            // Surrogates and values above 0x10FFFF have no UTF-8 form, so such references stay as
            // written.
            if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0;
        }
        if (code == 0) {
            out += text[i];
            continue;
        }
        // UTF-8 takes one to four bytes depending on the size of the code. A no-break space, 0xA0,
        // falls in the second range: 0xC0 | 2 and 0x80 | 0x20 give the bytes C2 A0.
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
        // Moves to the semicolon, which the loop then steps past. Decoded output is not scanned
        // again, so "&amp;lt;" becomes "&lt;" and not "<".
        i = end;
    }
    return out;
}

// Vertical tab is left out, although std::isspace counts it.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The attributes of a tag from just after its name; `at` ends just past the closing '>' (or at the end).
std::vector<std::pair<std::string, std::string>> tagAttributes(const std::string& html, size_t& at) {
    std::vector<std::pair<std::string, std::string>> attributes;
    while (at < html.size()) {
        // A slash between attributes is skipped like white space, so the end of "<meta ... />"
        // does not produce an attribute.
        while (at < html.size() && (isSpace(html[at]) || html[at] == '/'))
            ++at;
        if (at >= html.size()) break;
        if (html[at] == '>') {
            ++at;
            break;
        }
        size_t nameStart = at;
        // The name can be empty if the tag has a stray '='. The '=' is then consumed below and the
        // result dropped, so each turn of the outer loop moves forward by at least one character.
        while (at < html.size() && !isSpace(html[at]) && html[at] != '=' && html[at] != '>' && html[at] != '/')
            ++at;
        std::string name = lower(html.substr(nameStart, at - nameStart));
        while (at < html.size() && isSpace(html[at]))
            ++at;
        std::string value;
        if (at < html.size() && html[at] == '=') {
            ++at;
            while (at < html.size() && isSpace(html[at]))
                ++at;
            if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
                char quote = html[at++];
                size_t close = html.find(quote, at);
                // Without a closing quote the value runs to the end of the text, and so does `at`,
                // which ends the outer loop.
                if (close == std::string::npos) close = html.size();
                value = html.substr(at, close - at);
                at = close < html.size() ? close + 1 : close;
            } else {
                size_t valueStart = at;
                // A slash does not end an unquoted value, so content=a/b is kept whole.
                while (at < html.size() && !isSpace(html[at]) && html[at] != '>')
                    ++at;
                value = html.substr(valueStart, at - valueStart);
            }
        }
        bool repeated = false;
        // The first of several attributes with the same name wins. A name without '=' is kept with
        // an empty value.
        for (const auto& attribute : attributes)
            repeated = repeated || attribute.first == name;
        if (!name.empty() && !repeated) attributes.emplace_back(name, decodeReferences(value));
    }
    return attributes;
}

// Looks at what follows each '<' in the folded text. Tags other than the ones tested for, end tags
// included, just let the search go on from the next character, so meta and title tags are picked
// up wherever they stand, not just inside a head element.
HeadMarkup headMarkup(const std::string& html) {
    HeadMarkup markup;
    std::string folded = lower(html);
    // The character after the name must end it, so "<metadata>" is not a meta tag. `at` may equal
    // the length of the text when '<' is the last character; compare accepts that position and
    // finds no match.
    auto tagIs = [&](size_t at, const char* name) {
        size_t length = std::strlen(name);
        if (folded.compare(at, length, name) != 0) return false;
        size_t after = at + length;
        return after >= folded.size() || isSpace(folded[after]) || folded[after] == '>' || folded[after] == '/';
    };
    size_t at = 0;
    while ((at = folded.find('<', at)) != std::string::npos) {
        ++at;
        if (folded.compare(at, 3, "!--") == 0) {
            size_t end = folded.find("-->", at + 3);
            // An unclosed comment or script would swallow the rest of the page, so the scan stops
            // and keeps what it has.
            if (end == std::string::npos) break;
            at = end + 3;
        } else if (tagIs(at, "script")) {
            size_t end = folded.find("</script", at);
            if (end == std::string::npos) break;
            at = end + 8;
        } else if (tagIs(at, "title")) {
            size_t open = folded.find('>', at);
            if (open == std::string::npos) break;
            size_t close = folded.find("</title", open + 1);
            // An unclosed title takes the rest of the text instead.
            if (close == std::string::npos) close = folded.size();
            if (!markup.title) markup.title = decodeReferences(html.substr(open + 1, close - open - 1));
            // Resuming at the closing tag keeps a '<' inside the title text from being read as
            // markup. Later titles are skipped the same way.
            at = close;
        } else if (tagIs(at, "meta")) {
            // Steps over "meta", then reads from the original text so that values keep their case.
            // tagAttributes leaves `at` behind the tag.
            at += 4;
            markup.metas.push_back(tagAttributes(html, at));
        }
    }
    return markup;
}

// Script strings hold UTF-16 units: a character beyond the BMP is a surrogate pair, which reaches native code as
// two three-byte sequences. Native code speaks UTF-8 both ways.
std::string scriptToUtf8(const char* bytes, size_t length) {
    std::string out;
    out.reserve(length);
    auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    for (size_t i = 0; i < length;) {
        // In this encoding ED A0 to ED AF starts a high surrogate and ED B0 to ED BF a low one.
        // Only a high one directly followed by a low one is joined; a lone half is copied byte for
        // byte.
        if (i + 5 < length && at(i) == 0xED && (at(i + 1) & 0xF0) == 0xA0 && at(i + 3) == 0xED &&
            (at(i + 4) & 0xF0) == 0xB0) {
            // ED A0 BD ED B8 80 gives high 0xD83D and low 0xDE00. Then 0x10000 + (0x3D << 10) +
            // 0x200 is 0x1F600, written out as F0 9F 98 80.
            unsigned high = 0xD000u | ((at(i + 1) & 0x3Fu) << 6) | (at(i + 2) & 0x3Fu);
            unsigned low = 0xD000u | ((at(i + 4) & 0x3Fu) << 6) | (at(i + 5) & 0x3Fu);
            unsigned code = 0x10000u + ((high - 0xD800u) << 10) + (low - 0xDC00u);
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
            i += 6;
        } else {
            out += bytes[i++];
        }
    }
    return out;
}

// The reverse of scriptToUtf8: each well-formed four-byte sequence becomes two three-byte
// surrogates, so F0 9F 98 80 turns into ED A0 BD ED B8 80. Shorter sequences are the same in both
// forms and pass through.
std::string utf8ToScript(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    for (size_t i = 0; i < text.size();) {
        if (at(i) >= 0xF0 && at(i) <= 0xF4 && i + 3 < text.size() && (at(i + 1) & 0xC0) == 0x80 &&
            (at(i + 2) & 0xC0) == 0x80 && (at(i + 3) & 0xC0) == 0x80) {
            unsigned code = ((at(i) & 0x07u) << 18) | ((at(i + 1) & 0x3Fu) << 12) | ((at(i + 2) & 0x3Fu) << 6) |
                            (at(i + 3) & 0x3Fu);
            // Four bytes can also spell an overlong form or a value past 0x10FFFF, as F4 90 80 80
            // does. Those have no surrogate pair and are copied unchanged.
            if (code >= 0x10000 && code <= 0x10FFFF) {
                for (unsigned unit : {0xD800u + ((code - 0x10000u) >> 10), 0xDC00u + ((code - 0x10000u) & 0x3FFu)}) {
                    out += char(0xE0 | (unit >> 12));
                    out += char(0x80 | ((unit >> 6) & 0x3F));
                    out += char(0x80 | (unit & 0x3F));
                }
                i += 4;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// Converts and pushes one string. The length is passed along, so a zero byte inside the text does
// not cut it short.
void pushText(duk_context* ctx, const std::string& text) {
    std::string units = utf8ToScript(text);
    duk_push_lstring(ctx, units.data(), units.size());
}

// A colon marks an IPv6 address, and nothing but digits and dots an IPv4 one. An empty host also
// counts as an address; mayUseDomain rules that case out before asking.
bool isAddress(const std::string& host) {
    if (host.find(':') != std::string::npos) return true;
    for (char c : host) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') return false;
    }
    return true;
}

// Duktape calls this for errors that no protected call catches, and it must not return, hence the
// abort.
void fatalHandler(void*, const char* message) {
    std::fprintf(stderr, "UIWebView: script engine failure: %s\n", message ? message : "");
    std::abort();
}

} // namespace

// The script heap of one page together with the address it was made for. The heap's stash holds
// this object's raw address, so it is kept behind a unique_ptr: moving the pointer leaves the
// object where it is.
struct UIWebView::Page {
    duk_context* ctx = nullptr;
    // Relative addresses used by scripts are resolved against this one.
    std::string url;
    std::string origin;
    // In lower case, and empty if the address did not parse or has no host.
    std::string host;
    // Frees every script object of the page, so it must not run while a call into this heap is
    // still on the native stack; retire() sees to that.
    ~Page() {
        if (ctx) duk_destroy_heap(ctx);
    }
};

// The natives behind the page prelude's N object. Each finds its view in the heap stash.
struct WebViewNatives {
    // The stash can be reached from native code but not from script, so a page cannot replace
    // these pointers. Both pushed values are popped again, which leaves the caller's stack as it
    // was.
    static UIWebView* view(duk_context* ctx) {
        duk_push_heap_stash(ctx);
        duk_get_prop_string(ctx, -1, "view");
        auto* result = static_cast<UIWebView*>(duk_get_pointer(ctx, -1));
        duk_pop_2(ctx);
        return result;
    }
    static UIWebView::Page* page(duk_context* ctx) {
        duk_push_heap_stash(ctx);
        duk_get_prop_string(ctx, -1, "page");
        auto* result = static_cast<UIWebView::Page*>(duk_get_pointer(ctx, -1));
        duk_pop_2(ctx);
        return result;
    }
    // Converts the argument to a string in place. The "safe" variant turns an error raised by the
    // conversion into text instead of throwing it through C++ frames.
    static std::string text(duk_context* ctx, duk_idx_t index) {
        duk_size_t length = 0;
        const char* bytes = duk_safe_to_lstring(ctx, index, &length);
        return bytes ? scriptToUtf8(bytes, length) : std::string();
    }
    // Tells the prelude whether the frame may load. The returned count is Duktape's convention: 1
    // hands back the value on top of the stack, 0 gives the script undefined.
    static duk_ret_t frameSource(duk_context* ctx) {
        std::string url = text(ctx, 0);
        auto* v = view(ctx);
        duk_push_boolean(ctx, v && v->frameSourceFromScript(url));
        return 1;
    }
    // Just a number crosses over. The element itself waits in the prelude's frames table under
    // that number until __pfFireFrameLoad takes it out.
    static duk_ret_t scheduleFrameLoad(duk_context* ctx) {
        int id = duk_to_int(ctx, 0);
        if (auto* v = view(ctx)) v->scheduleFrameLoad(id);
        return 0;
    }
    static duk_ret_t navigate(duk_context* ctx) {
        std::string url = text(ctx, 0);
        if (auto* v = view(ctx)) v->navigateFromScript(url);
        return 0;
    }
    static duk_ret_t log(duk_context* ctx) {
        if (auto* v = view(ctx)) v->mConsole.push_back(text(ctx, 0));
        return 0;
    }
    // Does not stop the script: the message is recorded and the call returns at once.
    static duk_ret_t alert(duk_context* ctx) {
        if (auto* v = view(ctx)) v->mAlerts.push_back(text(ctx, 0));
        return 0;
    }
    static duk_ret_t mayUseDomain(duk_context* ctx) {
        std::string value = text(ctx, 0);
        auto* p = page(ctx);
        bool allowed = false;
        if (p && !p->host.empty() && !value.empty()) {
            if (value == p->host) {
                allowed = true;
            } else if (!isAddress(p->host) && value.find('.') != std::string::npos && value[0] != '.' &&
                       p->host.size() > value.size() + 1 &&
                       p->host.compare(p->host.size() - value.size(), value.size(), value) == 0 &&
                       p->host[p->host.size() - value.size() - 1] == '.') {
                allowed = true;
            }
        }
        duk_push_boolean(ctx, allowed);
        return 1;
    }
    // The key under which storage is kept, so pages with equal origins share their items, even
    // between views.
    static std::string origin(duk_context* ctx) {
        auto* p = page(ctx);
        return p ? p->origin : std::string();
    }
    static duk_ret_t storageGet(duk_context* ctx) {
        auto value = WebLocalStorage::getItem(origin(ctx), text(ctx, 0));
        // Returning no value gives undefined, which the prelude turns into null. A stored empty
        // string thus stays distinct from a missing key.
        if (!value) return 0;
        pushText(ctx, *value);
        return 1;
    }
    static duk_ret_t storageSet(duk_context* ctx) {
        WebLocalStorage::setItem(origin(ctx), text(ctx, 0), text(ctx, 1));
        return 0;
    }
    static duk_ret_t storageRemove(duk_context* ctx) {
        WebLocalStorage::removeItem(origin(ctx), text(ctx, 0));
        return 0;
    }
    static duk_ret_t storageClear(duk_context* ctx) {
        WebLocalStorage::clear(origin(ctx));
        return 0;
    }
    // Builds a new array on each call. The prelude's key() and length both go through here, so
    // they reflect the store at that moment.
    static duk_ret_t storageKeys(duk_context* ctx) {
        duk_idx_t array = duk_push_array(ctx);
        duk_uarridx_t i = 0;
        for (const auto& key : WebLocalStorage::keys(origin(ctx))) {
            pushText(ctx, key);
            duk_put_prop_index(ctx, array, i++);
        }
        return 1;
    }

    // Expects the target object on top of the stack; once the function is pushed, the object is at
    // -2. With a fixed argument count Duktape fills missing arguments with undefined, so the
    // natives can read their indexes without checking.
    static void put(duk_context* ctx, const char* name, duk_c_function fn, duk_idx_t args) {
        duk_push_c_function(ctx, fn, args);
        duk_put_prop_string(ctx, -2, name);
    }
    static void putText(duk_context* ctx, const char* name, const std::string& value) {
        pushText(ctx, value);
        duk_put_prop_string(ctx, -2, name);
    }

    // A fresh script context for a page at `url`, with the document installed.
    static std::unique_ptr<UIWebView::Page> makePage(UIWebView* v, const std::string& url) {
        auto page = std::make_unique<UIWebView::Page>();
        page->url = url;
        page->origin = WebLocalStorage::originOf(url);
        auto parsed = URL::create(url);
        page->host = parsed ? lower(parsed->host()) : std::string();
        page->ctx = duk_create_heap(nullptr, nullptr, nullptr, nullptr, fatalHandler);
        // Null is returned just for a heap that could not be made. If the prelude fails below, the
        // page is still returned, but without a working document.
        if (!page->ctx) return nullptr;
        duk_context* ctx = page->ctx;
        // Done before any script runs, since the natives look up their view and page here.
        duk_push_heap_stash(ctx);
        duk_push_pointer(ctx, v);
        duk_put_prop_string(ctx, -2, "view");
        duk_push_pointer(ctx, page.get());
        duk_put_prop_string(ctx, -2, "page");
        duk_pop(ctx);

        // The prelude source is a function expression, so evaluating it leaves that function on
        // the stack. The two objects built below become its arguments N and info.
        if (duk_peval_string(ctx, kPagePrelude) != 0) {
            std::fprintf(stderr, "UIWebView: page prelude: %s\n", duk_safe_to_string(ctx, -1));
            duk_pop(ctx);
            return page;
        }
        duk_push_object(ctx);
        put(ctx, "frameSource", frameSource, 1);
        put(ctx, "scheduleFrameLoad", scheduleFrameLoad, 1);
        put(ctx, "navigate", navigate, 1);
        put(ctx, "log", log, 1);
        put(ctx, "alert", alert, 1);
        put(ctx, "mayUseDomain", mayUseDomain, 1);
        put(ctx, "storageGet", storageGet, 1);
        put(ctx, "storageSet", storageSet, 2);
        put(ctx, "storageRemove", storageRemove, 1);
        put(ctx, "storageClear", storageClear, 0);
        put(ctx, "storageKeys", storageKeys, 0);
        // The second argument, info: the parts of the address that back the script's location
        // object. The prelude reads them but does not write them, because setting a part either
        // navigates or does nothing.
        duk_push_object(ctx);
        std::string scheme = parsed ? lower(parsed->scheme()) : std::string("about");
        // Port 0 means that the address names none. With host "h" and port 8080, host reads
        // "h:8080" while hostname stays "h".
        std::string port = parsed && parsed->port() ? std::to_string(parsed->port()) : std::string();
        std::string hostText = page->host + (port.empty() ? "" : ":" + port);
        putText(ctx, "href", url);
        putText(ctx, "protocol", scheme + ":");
        putText(ctx, "host", hostText);
        putText(ctx, "hostname", page->host);
        putText(ctx, "port", port);
        putText(ctx, "pathname", parsed ? parsed->path() : std::string());
        // The "?" is added only in front of a non-empty query, so an address ending in a bare "?"
        // has an empty search.
        putText(ctx, "search", parsed && parsed->hasQuery() && !parsed->query().empty() ? "?" + parsed->query() : "");
        putText(ctx, "hash", parsed && !parsed->fragment().empty() ? "#" + parsed->fragment() : "");
        // A page without a host, such as about:blank, shows script the word "null" as its origin.
        // Storage does not use this text but page->origin.
        putText(ctx, "origin", page->host.empty() ? std::string("null") : scheme + "://" + hostText);
        if (duk_pcall(ctx, 2) != 0) {
            std::fprintf(stderr, "UIWebView: page prelude: %s\n", duk_safe_to_string(ctx, -1));
        }
        // Whether the call succeeded or failed, it left one value, the result or the error.
        duk_pop(ctx);
        return page;
    }
};

// Collects one page load's reply for the view.
class UIWebView::LoadDelegate : public URLConnectionDelegate {
public:
    // Holds the view weakly, so a reply still under way does not keep a discarded view alive.
    LoadDelegate(std::weak_ptr<UIWebView> view, uint64_t load, std::string url)
        : mView(std::move(view)), mLoad(load), mURL(std::move(url)) {}

    // Gives the view only while this reply belongs to its current load. After a newer load, a
    // stop, an ended load or a refused redirect it gives null, and the callbacks below do nothing.
    std::shared_ptr<UIWebView> live() {
        auto v = mView.lock();
        if (!v || v->mLoad != mLoad || !v->mLoading || mRefused) return nullptr;
        return v;
    }
    void connectionDidReceiveResponse(URLConnection&, const std::shared_ptr<HTTPURLResponse>&) override {
        mBody.clear();
    }
    void connectionDidReceiveData(URLConnection&, const std::string& data) override {
        if (!mRefused) mBody += data;
    }
    void connectionDidFinishLoading(URLConnection&) override {
        // Passes the address of the last hop, so after redirects the page knows where it really
        // came from.
        if (auto v = live()) v->commit(mLoad, mBody, mURL);
    }
    void connectionDidFailWithError(URLConnection&, const std::shared_ptr<Error>& error) override {
        if (auto v = live()) {
            // The load is closed before the delegate hears of it, so the delegate can start
            // another one from its callback without that one being taken for a replacement.
            v->mConnection.reset();
            v->mLoading = false;
            ++v->mLoad;
            if (auto d = v->delegate()) d->webViewDidFailLoadWithError(*v, error);
        }
    }

    std::weak_ptr<UIWebView> mView;
    uint64_t mLoad;
    std::string mURL; // of the hop under way, fragment kept
    std::string mBody;
    // Set when the delegate turns down a redirect. It silences the connection's own callbacks,
    // since refuseHop reports that failure with its own error.
    bool mRefused = false;
};

// The part of the page around the sight: a view as wide as the scroll view and three times as high (a screen above
// and below the one in sight, within the page), drawn again only when the sight leaves it, so most scroll steps
// draw nothing and none draws more than three screens however long the page is.
class UIWebView::PageView : public UIView {
public:
    // A plain pointer back to the web view, which owns this view and sets it in initWithFrame.
    UIWebView* owner = nullptr;
    void drawRect(CGRect) override {
        // The frame is used rather than the rectangle passed in, because its position within the
        // scroll view's content tells which part of the page to draw.
        if (owner) owner->drawPage(frame());
    }
    std::string drawnText() const override { return owner ? owner->drawnPageText() : std::string(); }
    const char* className() const override { return "UIWebDocumentView"; }
};

namespace {

// The web view's scroll view, which places the page view wherever its offset moves.
class WebScrollView : public UIScrollView {
public:
    std::function<void()> onLayout;
    void layoutSubviews() override {
        UIScrollView::layoutSubviews();
        if (onLayout) onLayout();
    }
};

// Collects one style sheet or image.
class ResourceDelegate : public URLConnectionDelegate {
public:
    // `done` receives the body, or nothing on failure, and is called at most once.
    explicit ResourceDelegate(std::function<void(std::optional<std::string>)> done) : mDone(std::move(done)) {}
    void connectionDidReceiveResponse(URLConnection&, const std::shared_ptr<HTTPURLResponse>& response) override {
        mBody.clear();
        mStatus = response ? response->statusCode() : 0;
    }
    void connectionDidReceiveData(URLConnection& connection, const std::string& data) override {
        mBody += data;
        // The limit holds for style sheets as well as images. finish() uses up the callback, so
        // anything the cancelled connection still reports has no effect.
        if (mBody.size() > kWebImageMaxBytes) {
            connection.cancel();
            finish(std::nullopt);
        }
    }
    void connectionDidFinishLoading(URLConnection&) override {
        // The body of an error reply is dropped, so a "not found" page is not taken for a style
        // sheet or an image.
        if (mStatus >= 200 && mStatus < 300) {
            finish(std::move(mBody));
        } else {
            finish(std::nullopt);
        }
    }
    void connectionDidFailWithError(URLConnection&, const std::shared_ptr<Error>&) override { finish(std::nullopt); }

private:
    void finish(std::optional<std::string> body) {
        if (!mDone) return;
        // Moved out before the call, so a second finish() made from inside the callback returns
        // early.
        auto done = std::move(mDone);
        mDone = nullptr;
        done(std::move(body));
    }
    std::function<void(std::optional<std::string>)> mDone;
    std::string mBody;
    int mStatus = 0;
};

} // namespace

UIWebView::UIWebView() = default;

// Stops the transfers. Queued run loop steps need no handling, as they hold the view weakly and
// find it gone.
UIWebView::~UIWebView() {
    if (mConnection) mConnection->cancel();
    for (auto& load : mResourceLoads)
        load->cancel();
}

bool UIWebView::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) return false;
    setBackgroundColor(UIColor::whiteColor());
    auto scroll = UIView::create<WebScrollView>(bounds());
    mScrollView = scroll;
    addSubview(mScrollView);
    mPageView = UIView::create<PageView>(bounds());
    mPageView->owner = this;
    mPageView->setOpaque(false);
    mScrollView->addSubview(mPageView);
    std::weak_ptr<UIView> weakPage = mPageView;
    // The callbacks below capture a plain pointer. A shared one would form a cycle, from the view
    // to its scroll view to the callback and back, and the view would not be freed.
    UIWebView* me = this;
    scroll->onLayout = [me] { me->placePageView(false); };
    auto tap = UITapGestureRecognizer::create();
    tap->addTarget(mPageView, [me](UIGestureRecognizer& recognizer) {
        me->tapPage(recognizer.locationInView(me->mScrollView.get()));
    });
    mPageView->addGestureRecognizer(tap);
    // The document calls back for two things: to have a style sheet or image fetched, and to ask
    // for a new layout.
    mDocument = std::make_unique<WebDocument>(
        [me](const std::string& url, WebDocument::Completion done) { me->fetchResource(url, std::move(done)); },
        [me] { me->setNeedsLayout(); });
    // Starts out on a blank page, so scripts can be evaluated and mRequest has an address before
    // the first load. The delegate hears nothing about this page.
    mRequest = URLRequest(URL::create("about:blank"));
    mDocument->setPage("", "about:blank");
    mPage = WebViewNatives::makePage(this, "about:blank");
    return mPage != nullptr;
}

void UIWebView::setScalesPageToFit(bool scales) {
    if (scales == mScalesPageToFit) return;
    mScalesPageToFit = scales;
    // No view is -1 wide, so the next layoutPage cannot take its early return.
    mLaidOutWidth = -1;
    setNeedsLayout();
}

// The text within the part in sight. The scroll view works in scaled units and the document in its
// own, so at scale 0.5 an offset of 100 and a height of 400 become 200 and 800.
std::string UIWebView::drawnPageText() const {
    if (!mDocument || !mScrollView) return {};
    CGRect sight = mScrollView->bounds();
    return mDocument->drawnText(CGRectMake(sight.origin.x / mPageScale, sight.origin.y / mPageScale,
                                           sight.size.width / mPageScale, sight.size.height / mPageScale));
}

// Moves the page view so that it covers the sight and a screen either side. With a sight 400 high
// at offset 1000 on a page of 2000, it spans 600 to 1800; at offset 0 it spans 0 to 800.
void UIWebView::placePageView(bool redraw) {
    CGRect sight = mScrollView->bounds();
    CGRect tile = mPageView->frame();
    // While the sight lies inside the tile there is nothing to do. The widths are compared as
    // well, because a tile left wider than a narrowed view would still contain it.
    if (!redraw && CGRectContainsRect(tile, sight) && tile.size.width == sight.size.width) return;
    // A page shorter than the view, or one pulled past its end, is treated as reaching at least to
    // the bottom of the sight.
    CGFloat pageHeight = std::max(mScrollView->contentSize().height, sight.origin.y + sight.size.height);
    CGFloat top = std::max<CGFloat>(0, std::min(sight.origin.y, pageHeight) - sight.size.height);
    CGFloat bottom = std::min(pageHeight, sight.origin.y + 2 * sight.size.height);
    // These two lines make sure that the tile covers the whole sight. Pulled down to offset -50,
    // top would be 0 without the first, leaving a strip of 50 uncovered.
    top = std::min(top, sight.origin.y);
    bottom = std::max(bottom, sight.origin.y + sight.size.height);
    mPageView->setFrame(CGRectMake(sight.origin.x, top, sight.size.width, bottom - top));
    mPageView->setNeedsDisplay();
}

void UIWebView::layoutSubviews() {
    UIView::layoutSubviews();
    // The scroll view is sized first, because layoutPage reads its largest content offset.
    if (mScrollView && !CGRectEqualToRect(mScrollView->frame(), bounds())) {
        mScrollView->setFrame(bounds());
    }
    layoutPage();
}

void UIWebView::layoutPage() {
    if (!mDocument || !mScrollView) return;
    CGSize viewSize = bounds().size;
    // Work is needed if the document changed, the width changed or a fragment waits to be scrolled
    // to. Otherwise this returns, so repeated layout passes cost little.
    if (!mDocument->needsLayout() && mLaidOutWidth == viewSize.width && mPendingFragment.empty()) return;
    mLaidOutWidth = viewSize.width;
    CGSize page = mDocument->layout(viewSize.width, viewSize.height);
    mPageScale = 1;
    // The page is shrunk to fit but not enlarged: 640 wide in a view of 320 gives 0.5, and a
    // height of 2000 then takes 1000 in the scroll view. The test for a positive width keeps the
    // scale above zero, which matters because other methods divide by it.
    if (mScalesPageToFit && page.width > viewSize.width && viewSize.width > 0) {
        mPageScale = viewSize.width / page.width;
    }
    mScrollView->setContentSize(CGSizeMake(page.width * mPageScale, page.height * mPageScale));
    if (!mPendingFragment.empty()) {
        auto top = mDocument->anchorTop(mPendingFragment);
        // Cleared whether or not the anchor exists. Left in place, it would defeat the early
        // return above and scroll the user back on each layout.
        mPendingFragment.clear();
        if (top) {
            // An anchor near the end cannot be brought to the top of the view, so the offset stops
            // at the largest one allowed.
            CGFloat y = std::min(*top * mPageScale, mScrollView->maximumContentOffset().y);
            mScrollView->setContentOffset(CGPointMake(mScrollView->contentOffset().x, std::max<CGFloat>(0, y)));
        }
    }
    CGPoint offset = mScrollView->contentOffset();
    CGPoint limit = mScrollView->maximumContentOffset();
    // A page that became shorter can leave the offset past its end: at 900 with a limit of 500, it
    // is pulled back to 500.
    if (offset.y > limit.y || offset.x > limit.x) {
        mScrollView->setContentOffset(CGPointMake(std::max<CGFloat>(0, std::min(offset.x, limit.x)),
                                                  std::max<CGFloat>(0, std::min(offset.y, limit.y))));
    }
    // Redraws even if the tile still fits, as the content or the scale under it may be new.
    placePageView(true);
}

// `visible` is in scroll view units. The context is scaled down and the rectangle scaled up by the
// same factor, so the document can draw in its own units. Saving and restoring the state keeps
// that scale from outlasting the call.
void UIWebView::drawPage(CGRect visible) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context || !mDocument) return;
    CGContextSaveGState(context);
    CGRect page = visible;
    if (mPageScale != 1) {
        CGContextScaleCTM(context, mPageScale, mPageScale);
        page = CGRectMake(visible.origin.x / mPageScale, visible.origin.y / mPageScale, visible.size.width / mPageScale,
                          visible.size.height / mPageScale);
    }
    mDocument->draw(context, page);
    CGContextRestoreGState(context);
}

void UIWebView::tapPage(CGPoint point) {
    if (!mDocument) return;
    // Brings link positions and mPageScale up to date before the point is converted with them.
    layoutIfNeeded();
    auto link = mDocument->linkAt(CGPointMake(point.x / mPageScale, point.y / mPageScale));
    if (!link) return;
    auto url = URL::create(*link);
    if (!url) return;
    URLRequest request(url);
    // The delegate is asked here with the link type, and beginLoad is then told so, which avoids
    // asking twice.
    if (!ask(request, UIWebViewNavigationTypeLinkClicked)) return;
    // A fragment of the page shown: scrolled to, not loaded.
    auto strip = [](const std::string& text) { return text.substr(0, text.find('#')); };
    const auto& current = mRequest.url();
    // Both addresses are compared without their fragments, so "p#a" and "p#b" count as the same
    // page. During a load mRequest already names the page to come, not the one shown, so the link
    // is then loaded in full.
    if (!url->fragment().empty() && current && strip(current->absoluteString()) == strip(url->absoluteString()) &&
        !mLoading) {
        // The page and its script context stay, and the delegate gets no start or finish call.
        // layoutPage does the scrolling, as the pending fragment gets it past its early return.
        mRequest = request;
        mPendingFragment = url->fragment();
        layoutPage();
        return;
    }
    beginLoad(request, true);
}

// Fetches a style sheet or image and hands its bytes, or nothing, to `done`. An address or
// connection that cannot be made is answered before this returns; file and network results go
// through the run loop or the connection's callbacks.
void UIWebView::fetchResource(const std::string& text, std::function<void(std::optional<std::string>)> done) {
    auto url = URL::create(text);
    if (!url) {
        done(std::nullopt);
        return;
    }
    std::string scheme = lower(url->scheme());
    if (scheme == "file") {
        auto path = percentUnescape(url->path());
        auto bytes = path ? FileUtil::readFile(*path) : std::nullopt;
        // Queued rather than called directly, so the document gets the bytes after its own call
        // into here has returned.
        RunLoop::current()->perform([done = std::move(done), bytes = std::move(bytes)]() mutable { done(bytes); });
        return;
    }
    std::weak_ptr<UIWebView> weak = self();
    // The collector needs to know its connection, which does not exist until the collector does,
    // so this slot is filled afterwards. It is weak to keep the connection from holding itself
    // alive through its own delegate.
    auto holder = std::make_shared<std::weak_ptr<URLConnection>>();
    auto collector = std::make_shared<ResourceDelegate>([weak, holder, done = std::move(done)](auto body) {
        if (auto v = weak.lock()) {
            auto connection = holder->lock();
            auto& loads = v->mResourceLoads;
            // If commit has already emptied the list, nothing matches and nothing is erased.
            loads.erase(std::remove(loads.begin(), loads.end(), connection), loads.end());
        }
        done(std::move(body));
    });
    auto connection = URLConnection::create(URLRequest(url), collector, false);
    if (!connection) {
        done(std::nullopt);
        return;
    }
    *holder = connection;
    // Listed before it starts, so that a reply arriving during start() finds an entry to remove.
    mResourceLoads.push_back(connection);
    connection->start();
}

// Hands the body that script has built to the document for drawing. The prelude limits this text
// by depth and by a budget of 262144; if its evaluation fails, the markup passed on is empty. The
// document then says whether a layout is due.
void UIWebView::noteScriptChanges() {
    if (!mPage || !mPage->ctx || !mDocument) return;
    duk_context* ctx = mPage->ctx;
    // This can run on a stack already in use by other calls, so room is reserved first.
    duk_require_stack(ctx, 4);
    std::string markup;
    if (duk_peval_string(ctx, "__pfBodyMarkup()") == 0 && duk_is_string(ctx, -1)) {
        duk_size_t length = 0;
        const char* bytes = duk_get_lstring(ctx, -1, &length);
        if (bytes) markup = scriptToUtf8(bytes, length);
    }
    duk_pop(ctx);
    mDocument->setScriptMarkup(markup);
    if (mDocument->needsLayout()) setNeedsLayout();
}

// Works only while a shared_ptr owns the view, so it cannot be called from the constructor or the
// destructor.
std::shared_ptr<UIWebView> UIWebView::self() {
    return std::static_pointer_cast<UIWebView>(shared_from_this());
}

// Without a delegate each request is allowed. The delegate may drop the last outside reference to
// the view while deciding, so one is held across the call.
bool UIWebView::ask(const URLRequest& request, UIWebViewNavigationType type) {
    auto d = delegate();
    if (!d) return true;
    auto keep = self();
    return d->webViewShouldStartLoadWithRequestNavigationType(*this, request, type);
}

// Gives the result as text; a script error, null and undefined all give an empty string. Calls can
// nest, since a script can reach the delegate and the delegate can evaluate more script; mDepth
// counts the levels.
std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    if (!mPage || !mPage->ctx) return {};
    auto keep = self();
    // Remembered because the script may lead to another page taking its place. The rest of this
    // call must keep using the heap it started in.
    Page* page = mPage.get();
    duk_context* ctx = page->ctx;
    ++mDepth;
    std::string result;
    duk_require_stack(ctx, 4);
    if (duk_peval_lstring(ctx, script.data(), script.size()) == 0 && !duk_is_null_or_undefined(ctx, -1)) {
        duk_size_t length = 0;
        const char* bytes = duk_safe_to_lstring(ctx, -1, &length);
        if (bytes) result = scriptToUtf8(bytes, length);
    }
    duk_pop(ctx);
    // At the outermost level no script is running any more, so replaced pages can be freed. The
    // comparison is sound after that because the new page was created while the old one still
    // existed, so the two addresses differ.
    if (--mDepth == 0) {
        mRetired.clear();
        if (mPage.get() == page) noteScriptChanges();
    }
    return result;
}

// Calls one of the prelude's functions with a number. The result or the error, whichever is left,
// is dropped. It counts in mDepth like an evaluation, because a handler in the page can navigate
// as well.
void UIWebView::callGlobal(const char* function, int argument) {
    if (!mPage || !mPage->ctx) return;
    auto keep = self();
    duk_context* ctx = mPage->ctx;
    ++mDepth;
    duk_require_stack(ctx, 4);
    duk_get_global_string(ctx, function);
    duk_push_int(ctx, argument);
    duk_pcall(ctx, 1);
    duk_pop(ctx);
    if (--mDepth == 0) mRetired.clear();
}

// Passes the title, or null for none, and an array with one object per meta tag to the prelude. It
// has to run ahead of the page's scripts, which expect to find these elements.
static void addHeadMarkup(duk_context* ctx, const HeadMarkup& markup) {
    if (!ctx) return;
    duk_require_stack(ctx, 8);
    duk_get_global_string(ctx, "__pfHeadMarkup");
    if (markup.title) {
        pushText(ctx, *markup.title);
    } else {
        duk_push_null(ctx);
    }
    duk_idx_t metas = duk_push_array(ctx);
    duk_uarridx_t index = 0;
    for (const auto& meta : markup.metas) {
        duk_push_object(ctx);
        for (const auto& [name, value] : meta) {
            pushText(ctx, value);
            duk_put_prop_lstring(ctx, -2, name.data(), name.size());
        }
        duk_put_prop_index(ctx, metas, index++);
    }
    duk_pcall(ctx, 2);
    duk_pop(ctx);
}

// Called for a page being replaced. If script is running, the page is parked in mRetired, since
// that script may belong to its heap; otherwise it is destroyed as this returns.
void UIWebView::retire(std::unique_ptr<Page> page) {
    if (!page) return;
    if (mDepth > 0) {
        mRetired.push_back(std::move(page));
    }
}

// A request without an address is ignored, which lets the later steps use mRequest.url()
// unchecked.
void UIWebView::loadRequest(const URLRequest& request) {
    if (!request.url()) return;
    beginLoad(request, false);
}

// Takes the same steps as beginLoad, except that the queued part commits the given text instead of
// fetching. Without a base address the page counts as about:blank.
void UIWebView::loadHTMLStringBaseURL(const std::string& html, const std::shared_ptr<URL>& baseURL) {
    URLRequest request(baseURL ? baseURL : URL::create("about:blank"));
    // Asked before the current load is ended, so a refusal leaves that load running.
    if (!ask(request, UIWebViewNavigationTypeOther)) return;
    endCurrentLoad(kURLErrorCancelled);
    uint64_t load = ++mLoad;
    mLoading = true;
    mRequest = request;
    std::weak_ptr<UIWebView> weak = self();
    // Runs after the caller has returned, so the delegate is not told of the start from inside
    // this call.
    RunLoop::current()->perform([weak, load, html] {
        auto v = weak.lock();
        if (!v || v->mLoad != load || !v->mLoading) return;
        if (auto d = v->delegate()) d->webViewDidStartLoad(*v);
        // Checked again because the delegate may have stopped or replaced the load in the call
        // just made.
        if (v->mLoad != load || !v->mLoading) return;
        v->commit(load, html, v->mRequest.url()->absoluteString());
    });
}

// `asked` says that the delegate has already agreed, as for a tapped link or a script's
// navigation. A refusal returns before anything has changed.
void UIWebView::beginLoad(const URLRequest& request, bool asked) {
    if (!asked && !ask(request, UIWebViewNavigationTypeOther)) return;
    endCurrentLoad(kURLErrorCancelled);
    // Taken after the old load has ended, so the number is newer than any the delegate may have
    // caused by starting a load in its failure callback.
    uint64_t load = ++mLoad;
    mLoading = true;
    mRequest = request;
    std::weak_ptr<UIWebView> weak = self();
    RunLoop::current()->perform([weak, load] {
        auto v = weak.lock();
        if (!v || v->mLoad != load || !v->mLoading) return;
        if (auto d = v->delegate()) d->webViewDidStartLoad(*v);
        if (v->mLoad != load || !v->mLoading) return;
        v->fetch(load);
    });
}

// Does nothing when idle, so stopping a finished page reports no error. Otherwise the state is
// cleared and the number raised before the delegate is told, so queued steps and late replies of
// the old load are ignored.
void UIWebView::endCurrentLoad(long code) {
    if (!mLoading) return;
    mLoading = false;
    ++mLoad;
    if (mConnection) {
        mConnection->cancel();
        mConnection.reset();
    }
    if (auto d = delegate()) {
        auto keep = self();
        d->webViewDidFailLoadWithError(*this, Error::createWithDescription(kURLErrorDomain, code, "cancelled"));
    }
}

void UIWebView::stopLoading() {
    endCurrentLoad(kURLErrorCancelled);
}

// Gets the content by scheme: an about address is an empty page, a file is read in one go, and
// http and https go through a connection. Each way ends in commit or fail with the number of the
// load.
void UIWebView::fetch(uint64_t load) {
    const auto& url = mRequest.url();
    std::string scheme = lower(url->scheme());
    if (scheme == "about") {
        commit(load, "", url->absoluteString());
    } else if (scheme == "file") {
        auto path = percentUnescape(url->path());
        auto bytes = path ? FileUtil::readFile(*path) : std::nullopt;
        if (bytes) {
            commit(load, *bytes, url->absoluteString());
        } else {
            fail(load, kURLErrorDomain, -1100);
        }
    } else if (scheme == "http" || scheme == "https") {
        std::weak_ptr<UIWebView> weak = self();
        auto collector = std::make_shared<LoadDelegate>(weak, load, url->absoluteString());
        URLRequest wire = mRequest;
        auto connection = URLConnection::create(wire, collector, false);
        if (!connection) {
            fail(load, kURLErrorDomain, kURLErrorBadURL);
            return;
        }
        std::weak_ptr<LoadDelegate> weakCollector = collector;
        // Called for each redirect; returning false stops it from being followed. It holds the
        // view and the collector weakly and gives up if either is gone or the load is no longer
        // current.
        connection->setRedirectHook(
            [weak, weakCollector, load](URLConnection&, const URLRequest& next, const HTTPURLResponse&) {
                auto v = weak.lock();
                auto c = weakCollector.lock();
                if (!v || !c || v->mLoad != load || !v->mLoading || !next.url()) return false;
                URLRequest asked = next;
                // A hop without a fragment keeps the one of the address it came from.
                auto from = URL::create(c->mURL);
                if (next.url()->fragment().empty() && from && !from->fragment().empty()) {
                    if (auto withFragment = URL::create(next.url()->absoluteString() + "#" + from->fragment())) {
                        asked.setURL(withFragment);
                    }
                }
                if (!v->ask(asked, UIWebViewNavigationTypeOther)) {
                    // Marked first, so that nothing the connection reports from here on reaches
                    // the view. The failure itself is queued to come after the connection's
                    // callback has returned.
                    c->mRefused = true;
                    RunLoop::current()->perform([weak, load] {
                        if (auto view = weak.lock()) view->refuseHop(load);
                    });
                    return false;
                }
                // Both records move on together: the collector's address goes to commit, and
                // mRequest names what is being loaded.
                c->mURL = asked.url()->absoluteString();
                v->mRequest = asked;
                return true;
            });
        // Stored before the start, so stopping or finishing the load finds it. The local pointer
        // keeps the connection alive through start() even if a callback resets the member.
        mConnection = connection;
        connection->start();
    } else {
        fail(load, kURLErrorDomain, kURLErrorUnsupportedURL);
    }
}

void UIWebView::refuseHop(uint64_t load) {
    fail(load, kWebKitErrorDomain, kWebKitErrorFrameLoadInterrupted);
}

// Ends a load with an error, unless it is already over or replaced. As in endCurrentLoad, the
// state is settled before the delegate is called.
void UIWebView::fail(uint64_t load, const std::string& domain, long code) {
    if (mLoad != load || !mLoading) return;
    mLoading = false;
    ++mLoad;
    if (mConnection) {
        mConnection->cancel();
        mConnection.reset();
    }
    std::string text = code == kWebKitErrorFrameLoadInterrupted ? "Frame load interrupted"
                       : code == kURLErrorUnsupportedURL        ? "unsupported URL"
                                                                : "the page could not be loaded";
    auto error = Error::createWithDescription(domain, code, text);
    if (auto d = delegate()) {
        auto keep = self();
        d->webViewDidFailLoadWithError(*this, error);
    }
}

// Makes the fetched text the current page: new script heap, document and scroll position, then the
// head elements, the inline scripts, the load event and last the delegate's finish call. Scripts
// and delegate can start another load at several points, so the number is compared again after
// each.
void UIWebView::commit(uint64_t load, const std::string& html, const std::string& url) {
    if (mLoad != load || !mLoading) return;
    auto keep = self();
    mConnection.reset();
    // Made before the old page is given up, so if this fails the old one stays in place.
    auto page = WebViewNatives::makePage(this, url);
    if (!page) {
        fail(load, kURLErrorDomain, kURLErrorUnknown);
        return;
    }
    // A script of the old page can still be running further up the stack, so that page is retired
    // rather than simply overwritten.
    retire(std::move(mPage));
    mPage = std::move(page);
    // Frame numbers start again at 1 in each page. Without a new generation, a frame load queued
    // by the old page could fire for a frame of the new one.
    ++mGeneration;
    // Drops the old page's fetches ahead of setPage, so that those the new page asks for are not
    // cancelled with them.
    for (auto& resource : mResourceLoads)
        resource->cancel();
    mResourceLoads.clear();
    mDocument->setPage(html, url);
    mLaidOutWidth = -1;
    mScrollView->setContentOffset(CGPointZero);
    // Only noted here. The scrolling waits for the layout, when the anchor has a position.
    if (auto parsed = URL::create(url)) mPendingFragment = parsed->fragment();
    setNeedsLayout();
    addHeadMarkup(mPage->ctx, headMarkup(html));
    // Each script is evaluated separately, so an error in one does not keep the next from running.
    for (const auto& script : inlineScripts(html)) {
        if (mLoad != load) return; // a script started another load
        stringByEvaluatingJavaScriptFromString(script);
    }
    if (mLoad != load) return;
    stringByEvaluatingJavaScriptFromString("__pfFireLoad()");
    if (mLoad != load || !mLoading) return;
    // Cleared before the delegate is told, so a load started from its callback does not report
    // this finished one as cancelled.
    mLoading = false;
    if (auto d = delegate()) d->webViewDidFinishLoad(*this);
}

// Serves the location object's setters and methods. The address may be relative and is resolved
// against that of the page; one that does not parse is ignored. The load itself is queued, so the
// calling script runs on.
void UIWebView::navigateFromScript(const std::string& text) {
    if (!mPage) return;
    auto url = URL::create(text, URL::create(mPage->url));
    if (!url) return;
    URLRequest request(url);
    if (!ask(request, UIWebViewNavigationTypeOther)) return;
    beginLoad(request, true);
}

// Asks the delegate about a frame's address. A yes does not load any content here; it makes the
// prelude schedule the element's load event.
bool UIWebView::frameSourceFromScript(const std::string& text) {
    if (!mPage) return false;
    auto url = URL::create(text, URL::create(mPage->url));
    // An address that cannot be resolved against the page is tried on its own.
    if (!url) url = URL::create(text);
    if (!url) return false;
    return ask(URLRequest(url), UIWebViewNavigationTypeOther);
}

// Queued so that the script which set the source can finish first; an onload handler it assigns
// afterwards is then in place. A generation that no longer matches means the page has been
// replaced and the event is dropped.
void UIWebView::scheduleFrameLoad(int frame) {
    std::weak_ptr<UIWebView> weak = self();
    uint64_t generation = mGeneration;
    RunLoop::current()->perform([weak, generation, frame] {
        auto v = weak.lock();
        if (!v || v->mGeneration != generation) return;
        v->callGlobal("__pfFireFrameLoad", frame);
    });
}

} // namespace pf
