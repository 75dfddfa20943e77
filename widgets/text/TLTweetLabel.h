#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/kit/UILabel.h"

// Told about taps on the coloured words of a tweet label; each operation is optional.
class TLLinkProtocol {
public:
    virtual ~TLLinkProtocol() = default;
    virtual void twitterAccountClicked(const std::string&) {}
    virtual void twitterHashtagClicked(const std::string&) {}
    virtual void websiteClicked(const std::string&) {}
};

// A multi-line label that colours hashtags ("#" words), mentions ("@" words) and web links, draws its text word by
// word with its own spacing and alignment, and reports taps on those words to its delegate and its block. A text
// with none of them draws as a plain label. Main thread only.
class TLTweetLabel : public pf::UILabel {
public:
    enum Kind { KindMention = 0, KindHashtag = 1, KindLink = 2 };
    using Callback = std::function<void(int kind, const std::string& word)>;

    static std::shared_ptr<TLTweetLabel> create(pf::CGRect frame) { return pf::UIView::create<TLTweetLabel>(frame); }

    bool initWithFrame(pf::CGRect frame) override;
    void awakeFromNib();
    void setUpLabel();

    // "&amp;", "&lt;", "&gt;", "&quot;", "&#039;" and "<3" as their characters; CR LF, LF and the two characters
    // backslash and n as a line break between spaces.
    static std::string htmlToText(const std::string& text);
    // The longest prefix, cut between code points and one code point at the least, that fits the frame's width
    // when drawn from x; none for a text shorter than two UTF-16 units.
    std::optional<std::string> cutTheString(const std::string& text, pf::CGFloat x) const;

    void drawRect(pf::CGRect rect) override;
    void drawTextInRect(pf::CGRect rect) override;
    void touchesBegan(pf::UITouch& touch, pf::UIEvent* event) override;
    void touchesEnded(pf::UITouch& touch, pf::UIEvent* event) override;

    pf::CGFloat wordSpace() const { return _wordSpace; }
    void setWordSpace(pf::CGFloat space) { _wordSpace = space; }
    pf::CGFloat lineSpace() const { return _lineSpace; }
    void setLineSpace(pf::CGFloat space) { _lineSpace = space; }
    // 0 top, 1 centre, 2 bottom.
    int verticalAlignment() const { return _verticalAlignment; }
    void setVerticalAlignment(int alignment) { _verticalAlignment = alignment; }
    // 0 left, 1 centre, 2 right.
    int horizontalAlignment() const { return _horizontalAlignment; }
    void setHorizontalAlignment(int alignment) { _horizontalAlignment = alignment; }
    const pf::UIColor& colorHashtag() const { return _colorHashtag; }
    void setColorHashtag(const pf::UIColor& color) { _colorHashtag = color; }
    const pf::UIColor& colorLink() const { return _colorLink; }
    void setColorLink(const pf::UIColor& color) { _colorLink = color; }
    const std::optional<pf::UIFont>& fontHashtag() const { return _fontHashtag; }
    void setFontHashtag(std::optional<pf::UIFont> font) { _fontHashtag = font; }
    const std::optional<pf::UIFont>& fontLink() const { return _fontLink; }
    void setFontLink(std::optional<pf::UIFont> font) { _fontLink = font; }
    std::shared_ptr<TLLinkProtocol> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::shared_ptr<TLLinkProtocol>& delegate) { _delegate = delegate; }
    const Callback& callbackBlock() const { return _callbackBlock; }
    void setCallbackBlock(Callback block) { _callbackBlock = std::move(block); }

    // What the last drawing recorded: the touch rectangles and their words, and each line's start.
    const std::vector<pf::CGRect>& touchLocations() const { return _touchLocations; }
    const std::vector<std::string>& touchWords() const { return _touchWords; }
    const std::vector<pf::CGFloat>& sizeLines() const { return _sizeLines; }

    const char* className() const override { return "TLTweetLabel"; }

private:
    struct Pen;
    void newLine(Pen& pen, pf::CGFloat height) const;
    void layWords(Pen& pen, const std::vector<std::string>& words, pf::CGRect rect, bool drawing);
    void layWordText(Pen& pen, const std::string& word, pf::CGRect rect, bool drawing);
    void layPiece(Pen& pen, const std::string& piece, std::string_view wordRest, pf::CGRect rect, bool drawing);
    void drawPart(Pen& pen, const std::string& part, const pf::UIColor& color,
                  const std::optional<std::string>& touchWord, pf::CGRect rect, bool drawing);

    pf::CGFloat _wordSpace = 0;
    pf::CGFloat _lineSpace = 0;
    int _verticalAlignment = 1;
    int _horizontalAlignment = 0;
    std::vector<pf::CGRect> _touchLocations;
    std::vector<std::string> _touchWords;
    std::vector<pf::CGFloat> _sizeLines;
    pf::UIColor _colorHashtag;
    pf::UIColor _colorLink;
    std::optional<pf::UIFont> _fontHashtag;
    std::optional<pf::UIFont> _fontLink;
    pf::CGPoint _touchBeganPoint;
    std::weak_ptr<TLLinkProtocol> _delegate;
    Callback _callbackBlock;
};
