// Sharing to QQ. The native side hands the message over as a JSON object; this script checks it through the
// natives of "nativeApi", puts its large data on the pasteboard and opens QQ with the share address. ES5.
zozirov.namespace('share');

// Result codes answered to the native side.
zozirov.share.result = {
    sent: 0,
    qqNotInstalled: 1,
    qqNotSupported: 2,
    invalidContent: 5,
    notRegistered: 6,
    pending: 7,
    openFailed: -1
};

// Base64 of a text's UTF-8 bytes.
zozirov.share.base64 = function (text) {
    var alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    var bytes = unescape(encodeURIComponent(String(text)));
    var out = '';
    for (var i = 0; i < bytes.length; i += 3) {
        var a = bytes.charCodeAt(i), b = bytes.charCodeAt(i + 1), c = bytes.charCodeAt(i + 2);
        var n = (a << 16) | ((b || 0) << 8) | (c || 0);
        out += alphabet.charAt((n >> 18) & 63) + alphabet.charAt((n >> 12) & 63);
        out += i + 1 < bytes.length ? alphabet.charAt((n >> 6) & 63) : '=';
        out += i + 2 < bytes.length ? alphabet.charAt(n & 63) : '=';
    }
    return out;
};

zozirov.share.fileType = function (message) {
    switch (message.object_type) {
    case 'QQApiTextObject': return 'text';
    case 'QQApiImageObject': return 'img';
    case 'QQApiExtendObject': return 'file';
    case 'QQApiAudioObject': return 'audio';
    case 'QQApiVideoObject': return 'video';
    case 'QQApiNewsObject': return 'news';
    case 'QQApiURLObject': return 'url';
    default: return '';
    }
};

zozirov.share.shareMessageToQQ = function (message) {
    var api = window.nativeApi, result = zozirov.share.result;
    if (!api || !message) return result.invalidContent;
    if (api.isRegistScheme() !== 'YES') return result.notRegistered;
    if (api.appCanOpenURL(JSON.stringify({ url: 'mqq://' })) !== 'YES') return result.qqNotInstalled;
    if (api.appCanOpenURL(JSON.stringify({ url: 'mqqapi://' })) !== 'YES') return result.qqNotSupported;
    var type = zozirov.share.fileType(message);
    if (type === '') return result.invalidContent;
    if (message.isUrlObject === 'YES') {
        // A link whose preview is still to be fetched: the native side resends the message when it has it.
        if (String(api.resendUrlObjectSyncShare()) === '7') return result.pending;
        if (api.checkQQApiURLMessage() !== 'YES') return result.invalidContent;
        if (api.isLargeDataLengthLegal('url') !== 'YES') return result.invalidContent;
        api.setURLObjectPasteBoardDatas();
    } else if (type === 'img' || type === 'file') {
        if (api.isLargeDataLengthLegal(type) !== 'YES') return result.invalidContent;
        if (type === 'img') api.setImageObjectPasteBoardDatas(); else api.setExtendObjectPasteBoardDatas();
    } else if (message.text_data === '') {
        return result.invalidContent;
    }
    if (message.key_ImageDataArray && window.ZozirovDataMgr) {
        ZozirovDataMgr.removeKeyFromDataMgr(message.key_ImageDataArray);
    }
    var b64 = zozirov.share.base64;
    var url = 'mqqapi://share/to_fri?thirdAppDisplayName=' + b64(api.getAppName()) +
        '&version=1&cflag=' + message.cflag + '&callback_type=scheme&generalpastboard=1' +
        '&callback_name=' + api.getQQScheme() + '&src_type=app&shareType=' + message.shareType +
        '&file_type=' + type + '&title=' + b64(message.object_title) +
        '&description=' + b64(message.object_description);
    if (message.isUrlObject === 'YES') {
        url += '&url=' + b64(message.object_targetUrl);
        if (message.object_imageUrl !== '') url += '&previewimageUrl=' + b64(message.object_imageUrl);
        if (message.flash_url !== '') url += '&flashurl=' + b64(message.flash_url);
    } else if (type === 'text') {
        url += '&file_data=' + b64(message.text_data);
    }
    var opened = String(api.openURL(url));
    return opened === '0' ? result.sent : (opened === '5' ? result.invalidContent : result.openFailed);
};
