/*
 * Holds the script that page code uses to call native methods through hidden frame loads. A call
 * builds a URL, stores nothing itself, and relies on the native side running
 * SendCmd.setReturnValue while the frame is being appended, because _openURL reads _RETURN_VALUE
 * straight afterwards. It then resets that shared slot to undefined, so a call without an answer
 * does not pick up the previous one. The page needs a document body before the first call.
 */
#include "sdk/qq/ZozirovJSBootstrap.h"

const char* ZozirovJSBootstrap::script() {
    return R"JS(var SendCmd = {
    _RETURN_VALUE: undefined,
    createNameSpace: function (path) {
        var parts = String(path).split('.'), node = window;
        for (var i = 0; i < parts.length; i++) {
            if (node[parts[i]] === undefined || node[parts[i]] === null) node[parts[i]] = {};
            node = node[parts[i]];
        }
        return node;
    },
    createClass: function (nameSpace, methodJSon) {
        if (nameSpace === null || nameSpace === undefined || methodJSon === null || methodJSon === undefined) {
            alert('nameSpace = ' + nameSpace + ' methodJSon = ' + methodJSon);
            return;
        }
        var target = SendCmd.createNameSpace(nameSpace);
        var list = JSON.parse(methodJSon);
        for (var i = 0; i < list.length; i++) {
            (function (entry) {
                target[entry.funcName] = function () {
                    var k = Math.min(arguments.length, entry.argNum), query = '';
                    for (var j = 0; j < k; j++) query += 'p' + j + '=' + encodeURIComponent(arguments[j]) + '&';
                    return SendCmd._sendMessageToObjectC(nameSpace, entry.funcName, query);
                };
            })(list[i]);
        }
    },
    _send: function (scheme, nameSpace, func, query) {
        var url = scheme + nameSpace + '/' + func;
        if (query !== null && query !== undefined) url += '?' + query;
        console.log('[API]' + url);
        var result = SendCmd._openURL(url);
        return (result === undefined || result === null || result === '') ? null : result;
    },
    _sendMessageToObjectC: function (nameSpace, func, query) {
        return SendCmd._send('zozirovjsbridge://', nameSpace, func, query);
    },
    _sendHttpUrlReq: function (nameSpace, func, query) {
        return SendCmd._send('sendhttpurl://', nameSpace, func, query);
    },
    _createObject: function (nameSpace, func, query) {
        SendCmd._sendMessageToObjectC(nameSpace, func, query);
    },
    _endfunc: function (nameSpace, func, query) {
        SendCmd._sendMessageToObjectC(nameSpace, func, query);
    },
    _openURL: function (url) {
        var frame = document.createElement('iframe');
        frame.style.display = 'none';
        frame.onload = function () {
            if (frame.parentNode) frame.parentNode.removeChild(frame);
        };
        frame.src = url;
        document.body.appendChild(frame);
        var value = SendCmd._RETURN_VALUE;
        SendCmd._RETURN_VALUE = undefined;
        return value;
    },
    setReturnValue: function (value) {
        SendCmd._RETURN_VALUE = value;
    }
};
)JS";
}
