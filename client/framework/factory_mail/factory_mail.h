#pragma once
// A factory's mail of a selection of its items: the bodies behind Mail of
// IBaseFactoryEx and IMailableFactory and behind IMailableFactory's MailEx.
// A factory class's members forward here with their own arguments.
//
// Both hold the factory's lock from building the request to the end of the
// server's answer, so two mails of one factory go one after the other. The
// connection's async-mail choice is read just before: the connection's
// lock is never taken inside a factory's.
#include "client/framework/factory/base_factory.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"

// Items: the items to mail; only a filter text reaches the request. A
// failure to read the connection's async-mail choice is returned and
// nothing is sent; a server error is the factory's error.
HRESULT FactoryMail(CBaseFactory& factory, const VARIANT& Items, BSTR SendTo, BSTR SendCc, LONG Option,
                    BSTR Subject, BSTR Comment);
// The same, with the blind copies and the priority (MAIL_PRIORITY_NORMAL,
// 3, is the face's default) the request always carries.
HRESULT FactoryMailEx(CBaseFactory& factory, const VARIANT& Items, BSTR SendTo, BSTR SendCc, BSTR SendBcc,
                      LONG Option, BSTR Subject, LONG Priority, BSTR Comment);
