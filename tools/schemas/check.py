#!/usr/bin/env python3
"""Consistency check of the test frame's XDR schema sets and the sample FDT documents.

Checks, with the Python 3 standard library only:
  1. every schema file of tools/schemas/FDT1.2.1 and tools/schemas/FDT1.2 is well-formed,
     uses only the XDR constructs our validator supports, and every type it refers to
     (element types, attribute types, other schemas through their prefixes) exists;
  2. the two sets hold the same files, and the files that FDT 1.2 does not change are
     identical in both;
  3. every sample document under tests/data/fdt is checked against both sets with a small
     XDR validator written here (elements and attributes declared in the schema of their
     namespace, content models, required attributes, enumerations and data types) and
     must give the expected result;
  4. the documents under tests/data/fdt/reduction are valid FDT 1.2.1, invalid FDT 1.2,
     and valid FDT 1.2 once reduced by the rules of the DTM's FDT 1.2 tag filter
     (re-implemented below on a DOM, as a reference for the tests); leaving out any one
     step of the reduction leaves them invalid, and reduction/reduced holds the result;
  5. NLS/Language.xml read the way the DTM's language support reads it: both languages
     listed, every key with a text in each of them, the texts the DTM looks up present;
     XML/DTMSettings.xml holds the logger and cyclic-reading settings the DTM reads.

Usage: check.py [--verbose]    (run from anywhere; paths are found from this file)
Exit code 0 when everything holds, 1 otherwise.
"""

import os
import re
import sys
import xml.dom.minidom as minidom
from xml.dom import Node

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
SETS = {'1.2.1': os.path.join(HERE, 'FDT1.2.1'), '1.2': os.path.join(HERE, 'FDT1.2')}
SAMPLES = os.path.join(ROOT, 'tests', 'data', 'fdt')

XDR_NS = 'urn:schemas-microsoft-com:xml-data'
DT_NS = 'urn:schemas-microsoft-com:datatypes'
XMLNS_NS = 'http://www.w3.org/2000/xmlns/'

# Files that the FDT 1.2 reduction touches; all others must be identical in both sets.
CHANGED_IN_1_2 = {
    'FDTDataTypesSchema.xml', 'DTMParameterSchema.xml', 'DTMInformationSchema.xml',
    'DTMFunctionsSchema.xml', 'FDTApplicationIdSchema.xml', 'DTMDocumentationSchema.xml',
    os.path.join('036D1498-387B-11D4-86E1-00E0987270B9', 'FDTHARTCommunicationSchema.xml'),
}

# Expected validity of the samples (path below tests/data/fdt): (valid against 1.2.1,
# valid against 1.2). Samples not listed here, except those of reduction/ (valid 1.2.1,
# invalid 1.2), must be valid against both sets.
EXPECTED = {
    'FdtVersion.xml': (True, False),              # release and build are FDT 1.2.1
    'ConnectResponseVersion.xml': (True, False),  # idem
    'HartConnectRequestSystemTag.xml': (True, False),
    # the reduction leaves the bounds of a date range empty, which FDT 1.2.1 does not allow
    os.path.join('reduction', 'reduced', 'ParameterDocument.xml'): (False, True),
}

# The data types the schemas use; a new one needs support in the DTM's validator first.
DATA_TYPES = {'string', 'enumeration', 'boolean', 'ui1', 'bin.hex'}


class SchemaError(Exception):
    pass


# ----------------------------------------------------------------------------------------
# XDR schema model
# ----------------------------------------------------------------------------------------

class AttributeType:
    def __init__(self, schema, node):
        self.schema = schema
        self.name = node.getAttribute('name')
        self.dtype = node.getAttributeNS(DT_NS, 'type') or 'string'
        values = node.getAttributeNS(DT_NS, 'values')
        self.values = values.split() if values else []
        self.required = node.getAttribute('required') == 'yes'
        if not self.name:
            raise SchemaError('%s: AttributeType without name' % schema.file)
        if self.dtype not in DATA_TYPES:
            raise SchemaError('%s: AttributeType %s: unsupported dt:type %s'
                              % (schema.file, self.name, self.dtype))
        if (self.dtype == 'enumeration') != bool(self.values):
            raise SchemaError('%s: AttributeType %s: dt:values belongs to enumerations only'
                              % (schema.file, self.name))

    def check_value(self, value):
        """Returns an error text, or None when the value fits the data type."""
        t = self.dtype
        if t == 'string':
            return None
        if t == 'enumeration':
            return None if value in self.values else 'value "%s" not in (%s)' % (value, ' '.join(self.values))
        if t == 'boolean':
            return None if value in ('0', '1') else 'value "%s" is no boolean (0 or 1)' % value
        if t == 'ui1':
            if re.fullmatch(r'[0-9]+', value) and int(value) <= 255:
                return None
            return 'value "%s" is no ui1' % value
        if t == 'bin.hex':
            return None if re.fullmatch(r'([0-9A-Fa-f]{2})*', value) else 'value "%s" is no bin.hex' % value
        return 'unknown data type'


class Particle:
    """An element reference or a group of a content model."""

    def __init__(self, kind, min_occurs=1, max_occurs=1, ref=None, order=None, children=None):
        self.kind = kind            # 'element' or 'group'
        self.min = min_occurs
        self.max = max_occurs       # None = unbounded
        self.ref = ref              # (namespace, local name) for elements
        self.order = order          # 'seq', 'one', 'many' for groups
        self.children = children or []


def occurs(node, schema, what):
    def read(attr, default):
        text = node.getAttribute(attr)
        if not text:
            return default
        if text == '*':
            if attr == 'minOccurs':
                raise SchemaError('%s: %s: minOccurs="*"' % (schema.file, what))
            return None
        if text not in ('0', '1'):
            raise SchemaError('%s: %s: %s must be 0, 1 or *' % (schema.file, what, attr))
        return int(text)
    return read('minOccurs', 1), read('maxOccurs', 1)


class ElementType:
    def __init__(self, schema, node):
        self.schema = schema
        self.node = node
        self.name = node.getAttribute('name')
        self.content = node.getAttribute('content') or 'mixed'
        self.model = node.getAttribute('model') or 'open'
        if self.content not in ('empty', 'textOnly', 'eltOnly', 'mixed'):
            raise SchemaError('%s: %s: bad content %s' % (schema.file, self.name, self.content))
        if self.model not in ('open', 'closed'):
            raise SchemaError('%s: %s: bad model %s' % (schema.file, self.name, self.model))
        default_order = 'many' if self.content == 'mixed' else 'seq'
        self.order = node.getAttribute('order') or default_order
        if self.order not in ('seq', 'one', 'many'):
            raise SchemaError('%s: %s: bad order %s' % (schema.file, self.name, self.order))
        self.local_attributes = {}
        self.attributes = {}        # (namespace or '', name) -> (AttributeType, required)
        self.particle = None
        self.regex = None

    def resolve(self):
        schema = self.schema
        for child in elements_of(self.node):
            if child.namespaceURI != XDR_NS:
                raise SchemaError('%s: %s: foreign element %s' % (schema.file, self.name, child.tagName))
            if child.localName == 'AttributeType':
                at = AttributeType(schema, child)
                self.local_attributes[at.name] = at
        children = []
        for child in elements_of(self.node):
            local = child.localName
            if local == 'AttributeType':
                continue
            if local == 'attribute':
                key, at = schema.resolve_attribute(child.getAttribute('type'), self)
                required = child.getAttribute('required')
                if required not in ('', 'yes', 'no'):
                    raise SchemaError('%s: %s: bad required' % (schema.file, self.name))
                self.attributes[key] = (at, (required == 'yes') if required else at.required)
            elif local in ('element', 'group'):
                children.append(schema.build_particle(child, self.name))
            elif local == 'description':
                continue
            else:
                raise SchemaError('%s: %s: unsupported construct %s' % (schema.file, self.name, local))
        if self.content in ('empty', 'textOnly') and children:
            raise SchemaError('%s: %s: content %s with child elements' % (schema.file, self.name, self.content))
        self.particle = Particle('group', 1, 1, order=self.order, children=children)

    def referenced(self):
        refs = set()

        def walk(p):
            if p.kind == 'element':
                refs.add(p.ref)
            for c in p.children:
                walk(c)
        walk(self.particle)
        return refs


class Schema:
    def __init__(self, path):
        self.path = path
        self.file = os.path.basename(path)
        self.namespace = 'x-schema:' + self.file
        self.set = None
        doc = minidom.parse(path)
        root = doc.documentElement
        if root.namespaceURI != XDR_NS or root.localName != 'Schema':
            raise SchemaError('%s: root is not an XDR Schema element' % self.file)
        self.prefixes = {}
        for i in range(root.attributes.length):
            a = root.attributes.item(i)
            if a.namespaceURI == XMLNS_NS and a.prefix == 'xmlns':
                self.prefixes[a.localName] = a.value
        self.attribute_types = {}
        self.element_types = {}
        for child in elements_of(root):
            if child.namespaceURI != XDR_NS:
                raise SchemaError('%s: foreign element %s' % (self.file, child.tagName))
            if child.localName == 'AttributeType':
                at = AttributeType(self, child)
                if at.name in self.attribute_types:
                    raise SchemaError('%s: AttributeType %s declared twice' % (self.file, at.name))
                self.attribute_types[at.name] = at
            elif child.localName == 'ElementType':
                et = ElementType(self, child)
                if et.name in self.element_types:
                    raise SchemaError('%s: ElementType %s declared twice' % (self.file, et.name))
                self.element_types[et.name] = et
            elif child.localName == 'description':
                continue
            else:
                raise SchemaError('%s: unsupported top-level construct %s' % (self.file, child.localName))

    def other(self, prefix, what):
        ns = self.prefixes.get(prefix)
        if ns is None:
            raise SchemaError('%s: %s: undeclared prefix %s' % (self.file, what, prefix))
        schema = self.set.by_namespace.get(ns)
        if schema is None:
            raise SchemaError('%s: %s: no schema for %s in the set' % (self.file, what, ns))
        return schema

    def resolve_attribute(self, ref, element_type):
        what = '%s/@%s' % (element_type.name, ref)
        if not ref:
            raise SchemaError('%s: attribute without type' % what)
        if ':' in ref:
            prefix, name = ref.split(':', 1)
            other = self.other(prefix, what)
            at = other.attribute_types.get(name)
            if at is None:
                raise SchemaError('%s: %s: no global AttributeType %s in %s' % (self.file, what, name, other.file))
            return (other.namespace, name), at
        at = element_type.local_attributes.get(ref) or self.attribute_types.get(ref)
        if at is None:
            raise SchemaError('%s: %s: no AttributeType %s' % (self.file, what, ref))
        return ('', ref), at

    def resolve_element(self, ref, what):
        if ':' in ref:
            prefix, name = ref.split(':', 1)
            other = self.other(prefix, what)
        else:
            other, name = self, ref
        if name not in other.element_types:
            raise SchemaError('%s: %s: no ElementType %s in %s' % (self.file, what, name, other.file))
        return (other.namespace, name)

    def build_particle(self, node, what):
        lo, hi = occurs(node, self, what)
        if node.localName == 'element':
            ref = self.resolve_element(node.getAttribute('type'), what)
            return Particle('element', lo, hi, ref=ref)
        order = node.getAttribute('order') or 'seq'
        if order not in ('seq', 'one', 'many'):
            raise SchemaError('%s: %s: bad group order %s' % (self.file, what, order))
        children = []
        for child in elements_of(node):
            if child.namespaceURI != XDR_NS or child.localName not in ('element', 'group'):
                raise SchemaError('%s: %s: unsupported construct in group' % (self.file, what))
            children.append(self.build_particle(child, what))
        return Particle('group', lo, hi, order=order, children=children)


class SchemaSet:
    def __init__(self, folder):
        self.folder = folder
        self.by_namespace = {}
        self.files = []
        for dirpath, dirnames, filenames in os.walk(folder):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith('.'))
            for name in sorted(filenames):
                if name.startswith('.') or not name.lower().endswith('.xml'):
                    continue
                schema = Schema(os.path.join(dirpath, name))
                schema.set = self
                if schema.namespace in self.by_namespace:
                    raise SchemaError('%s: namespace %s twice' % (folder, schema.namespace))
                self.by_namespace[schema.namespace] = schema
                self.files.append(os.path.relpath(schema.path, folder))
        for schema in self.by_namespace.values():
            for et in schema.element_types.values():
                et.resolve()
        self.tokens = {}

    def token(self, key):
        if key not in self.tokens:
            self.tokens[key] = chr(0xE000 + len(self.tokens))
        return self.tokens[key]

    def regex(self, et):
        if et.regex is None:
            et.regex = re.compile(self.particle_regex(et.particle), re.S)
        return et.regex

    def particle_regex(self, p):
        if p.kind == 'element':
            body = re.escape(self.token(p.ref))
        else:
            parts = [self.particle_regex(c) for c in p.children]
            if p.order == 'seq':
                body = '(?:%s)' % ''.join(parts)
            elif p.order == 'one':
                body = '(?:%s)' % '|'.join(parts) if parts else '(?:)'
            else:  # many: any of the children, in any order and number
                return '(?:%s)*' % '|'.join(parts) if parts else '(?:)'
        if (p.min, p.max) == (1, 1):
            return body
        if (p.min, p.max) == (0, 1):
            return body + '?'
        if (p.min, p.max) == (0, None):
            return body + '*'
        if (p.min, p.max) == (1, None):
            return body + '+'
        return body + '{%d,%s}' % (p.min, '' if p.max is None else p.max)


def elements_of(node):
    return [c for c in node.childNodes if c.nodeType == Node.ELEMENT_NODE]


# ----------------------------------------------------------------------------------------
# Instance validation
# ----------------------------------------------------------------------------------------

def validate(doc, sset):
    """Returns the list of error texts for a DOM document against a schema set."""
    errors = []

    def where(e):
        path = []
        while e is not None and e.nodeType == Node.ELEMENT_NODE:
            path.append(e.tagName)
            e = e.parentNode
        return '/' + '/'.join(reversed(path))

    def check(e):
        ns = e.namespaceURI
        if not ns or not ns.startswith('x-schema:'):
            for c in elements_of(e):
                check(c)
            return
        schema = sset.by_namespace.get(ns)
        if schema is None:
            errors.append('%s: no schema for namespace %s' % (where(e), ns))
            return
        et = schema.element_types.get(e.localName)
        if et is None:
            errors.append('%s: element %s not declared in %s' % (where(e), e.localName, schema.file))
            return
        # attributes
        seen = set()
        for i in range(e.attributes.length):
            a = e.attributes.item(i)
            if a.namespaceURI == XMLNS_NS:
                continue
            key = (a.namespaceURI or '', a.localName)
            seen.add(key)
            decl = et.attributes.get(key)
            if decl is None:
                if et.model == 'closed':
                    errors.append('%s: attribute %s not declared' % (where(e), a.name))
                continue
            problem = decl[0].check_value(a.value)
            if problem:
                errors.append('%s/@%s: %s' % (where(e), a.name, problem))
        for key, (at, required) in et.attributes.items():
            if required and key not in seen:
                errors.append('%s: required attribute %s missing' % (where(e), key[1]))
        # content
        children = elements_of(e)
        text = ''.join(c.data for c in e.childNodes
                       if c.nodeType in (Node.TEXT_NODE, Node.CDATA_SECTION_NODE))
        if et.content == 'empty':
            if children or text:
                errors.append('%s: content must be empty' % where(e))
        elif et.content == 'textOnly':
            if children:
                errors.append('%s: text only, but has child elements' % where(e))
        else:
            if et.content == 'eltOnly' and text.strip():
                errors.append('%s: text in element-only content' % where(e))
            refs = et.referenced()
            keys = [(c.namespaceURI or '', c.localName) for c in children]
            if et.model == 'open':
                keys = [k for k in keys if k in refs or k[0] == schema.namespace]
            unknown = [k for k in keys if k not in refs]
            if unknown:
                errors.append('%s: child %s not allowed here' % (where(e), unknown[0][1]))
            elif not sset.regex(et).fullmatch(''.join(sset.token(k) for k in keys)):
                errors.append('%s: children (%s) do not match the content model'
                              % (where(e), ' '.join(k[1] for k in keys)))
        for c in children:
            check(c)

    check(doc.documentElement)
    return errors


# ----------------------------------------------------------------------------------------
# FDT 1.2 reduction (reference implementation of the DTM's tag filter, on qualified names)
# ----------------------------------------------------------------------------------------

STANDARD_APPS = {'fdtIdentify', 'fdtCalibration', 'fdtMainOperation', 'fdtNetworkManagement'}
CLASSIFICATION_IDS_1_2_1 = set((
    'universal analyser remoteIO analogCombinedIO digitalCombinedIO recorder controller angle '
    'limitSwitch converter motor switchboard circuitBreaker powerMonitoring distributionPanel '
    'contactor protectionStarter softStarter drive axisControl motorControlCenter controlValve '
    'electrical density quality speedOrRotaryFrequency radiation weightMass '
    'distanceOrPositionPresence pushButton joystick keypad pilotLight stackLight display '
    'combinedButtonsAndLights operatorStation generalInput generalOutput combinedInputOutput '
    'relay timer scanner programmableController').split())


def descendants(node, name):
    """Elements below node (document order) whose qualified name is name."""
    return [e for e in node.getElementsByTagName(name)]


def child_elements(node, names):
    return [c for c in elements_of(node) if c.tagName in names]


def remove(node):
    node.parentNode.removeChild(node)


def keep_first(nodes):
    for n in nodes[1:]:
        remove(n)


def remove_attr(e, name):
    if e is not None and e.hasAttribute(name):
        e.removeAttribute(name)


def first(nodes):
    return nodes[0] if nodes else None


def clone_as(e, name):
    """Copy of e under a new qualified name, same namespace, attributes and children."""
    doc = e.ownerDocument
    copy = doc.createElementNS(e.namespaceURI, name)
    for i in range(e.attributes.length):
        a = e.attributes.item(i)
        copy.setAttributeNS(a.namespaceURI, a.name, a.value)
    for c in list(e.childNodes):
        copy.appendChild(c.cloneNode(True))
    return copy


# Names of the reduction steps, so that the check can leave one out and show that the
# FDT 1.2 schemas reject what that step removes.
SKIP = set()


def step(name):
    return name not in SKIP


def filter_device_type(dt):
    if dt is None:
        return
    if step('deviceTypeInformationPath'):
        remove_attr(dt, 'deviceTypeInformationPath')
    if step('classificationId') and dt.getAttribute('classificationId') in CLASSIFICATION_IDS_1_2_1:
        remove_attr(dt, 'classificationId')
    if step('dtmDevTypeID'):
        remove_attr(dt, 'dtmDevTypeID')
        remove_attr(dt, 'dtmDevTypeIDVersion')
    if step('PhysicalLayer'):
        for cats in descendants(dt, 'fdt:BusCategories'):
            for cat in child_elements(cats, ('fdt:BusCategory',)):
                for pl in child_elements(cat, ('fdt:PhysicalLayer',)):
                    remove(pl)
    if step('DeviceIcon'):
        icons = descendants(dt, 'fdt:DeviceIcon')
        plain = [i for i in icons if not i.hasAttribute('deviceGraphicState')]
        if plain:
            for i in icons:
                if i is not plain[0]:
                    remove(i)
        elif icons:
            remove_attr(icons[0], 'deviceGraphicState')
            keep_first(icons)
    if step('DtmDocuments'):
        n = first(descendants(dt, 'fdt:DtmDocuments'))
        if n is not None:
            remove(n)
    if step('DeviceBitmap'):
        for b in descendants(dt, 'fdt:DeviceBitmap'):
            remove(b)
    for name in ('fdt:ClassificationIds', 'fdt:DataSetFormats'):
        n = first(descendants(dt, name))
        if n is not None and step(name[4:]):
            remove(n)
    variants = [e for e in dt.getElementsByTagName('*')
                if e.tagName in ('fdt:DeviceTypeVariants', 'fdt:DeviceTypeVariant')]
    if variants and step('DeviceTypeVariants'):
        remove(variants[0])


def reduce_parameter_document(doc):
    fdt = first(descendants(doc, 'FDT'))
    if step('modifiedInDevice'):
        remove_attr(fdt, 'fdt:modifiedInDevice')
    if fdt is not None:
        filter_device_type(first(child_elements(fdt, ('fdt:DtmDeviceType',))))
    if step('ChannelInformation'):
        for n in descendants(doc, 'fdt:ChannelInformation'):
            remove(n)
    if step('BusInformation'):
        for dev in descendants(doc, 'DtmDevice'):
            keep_first(child_elements(dev, ('BusInformation',)))
    for bi in descendants(doc, 'BusInformation'):
        if step('busCategory'):
            remove_attr(bi, 'fdt:busCategory')
        red = first(child_elements(bi, ('fdt:BusRedundancy',)))
        if red is not None and step('BusRedundancy'):
            remove(red)
        if step('BusAddress'):
            keep_first(child_elements(bi, ('SlaveAddress', 'MasterSlaveBus', 'UserDefinedBus')))
    for name in ('fdt:SemanticInformation', 'fdt:LowerRawValue', 'fdt:UpperRawValue'):
        if step(name[4:]):
            for n in descendants(doc, name):
                remove(n)
    if step('RangeText'):
        for bound in ('fdt:LowerRange', 'fdt:UpperRange'):
            for r in descendants(doc, bound):
                for n in child_elements(r, ('fdt:StringData', 'fdt:TimeData')):
                    remove(n)


def reduce_information_document(doc):
    paths = first(descendants(doc, 'DtmSchemaPaths'))
    if paths is not None and step('DtmSchemaPaths'):
        remove(paths)
    version = first(descendants(doc, 'FDTVersion'))
    if step('release'):
        remove_attr(version, 'release')
    if step('build'):
        remove_attr(version, 'build')
    if step('DtmDeviceType'):
        for types in descendants(doc, 'DtmDeviceTypes'):
            for dt in child_elements(types, ('fdt:DtmDeviceType',)):
                filter_device_type(dt)


def application_id(e):
    app = first(child_elements(e, ('appId:ApplicationId',)))
    return app.getAttribute('applicationId') if app is not None else ''


def reduce_functions_document(doc):
    if step('defaultFunctionId'):
        remove_attr(first(descendants(doc, 'FDT')), 'defaultFunctionId')
    if step('moduleId'):
        for e in [x for x in doc.getElementsByTagName('*') if x.tagName in ('Functions', 'StandardFunctions')]:
            remove_attr(e, 'moduleId')
    for e in descendants(doc, 'StandardFunctions'):
        app = application_id(e)
        if app in STANDARD_APPS and step('StandardFunctions'):
            copy = clone_as(e, 'Functions')
            copy.setAttribute('label', app)
            remove(first(child_elements(copy, ('appId:ApplicationId',))))
            e.parentNode.replaceChild(copy, e)
    for e in descendants(doc, 'StandardFunction'):
        app = application_id(e)
        if app in STANDARD_APPS and step('StandardFunction'):
            copy = clone_as(e, 'Function')
            copy.setAttribute('label', app)
            remove(first(child_elements(copy, ('appId:ApplicationId',))))
            for old, new in (('printableStandardFunction', 'printable'),
                             ('resizableStandardFunction', 'resizable')):
                if copy.hasAttribute(old):
                    copy.setAttribute(new, copy.getAttribute(old))
                    copy.removeAttribute(old)
            e.parentNode.replaceChild(copy, e)
    if step('FDTApplicationIds'):
        for f in descendants(doc, 'Function'):
            for ids in child_elements(f, ('appId:FDTApplicationIds',)):
                for app in child_elements(ids, ('appId:ApplicationId',)):
                    if app.getAttribute('applicationId') in STANDARD_APPS:
                        remove(app)


# For each reduction sample: the reduction, and the steps whose omission must leave the
# document invalid against the FDT 1.2 schemas (each one is exercised by the sample).
DEVICE_TYPE_STEPS = ['deviceTypeInformationPath', 'classificationId', 'dtmDevTypeID', 'PhysicalLayer',
                     'DeviceIcon', 'DtmDocuments', 'DeviceBitmap', 'ClassificationIds',
                     'DataSetFormats', 'DeviceTypeVariants']
REDUCTIONS = {
    'ParameterDocument.xml': (reduce_parameter_document,
                              ['modifiedInDevice', 'ChannelInformation', 'BusInformation', 'busCategory',
                               'BusRedundancy', 'BusAddress', 'SemanticInformation', 'LowerRawValue',
                               'UpperRawValue', 'RangeText'] + DEVICE_TYPE_STEPS),
    'InformationDocument.xml': (reduce_information_document,
                                ['DtmSchemaPaths', 'release', 'build', 'DtmDeviceType', 'classificationId',
                                 'dtmDevTypeID', 'PhysicalLayer', 'DeviceIcon', 'DeviceBitmap',
                                 'DataSetFormats']),
    'FunctionList.xml': (reduce_functions_document,
                         ['defaultFunctionId', 'moduleId', 'StandardFunctions', 'StandardFunction',
                          'FDTApplicationIds']),
}


# ----------------------------------------------------------------------------------------

def main():
    verbose = '--verbose' in sys.argv[1:]
    failures = []

    def fail(text):
        failures.append(text)
        print('FAIL ' + text)

    def ok(text):
        if verbose:
            print('ok   ' + text)

    sets = {}
    for version, folder in SETS.items():
        try:
            sets[version] = SchemaSet(folder)
            ok('schema set FDT %s: %d schemas' % (version, len(sets[version].files)))
        except Exception as error:  # a broken schema stops the check of this set only
            fail('schema set FDT %s: %s' % (version, error))
    if len(sets) == 2:
        a, b = sets['1.2.1'], sets['1.2']
        if sorted(a.files) != sorted(b.files):
            fail('the two sets hold different files: %s'
                 % sorted(set(a.files) ^ set(b.files)))
        for rel in a.files:
            if rel in CHANGED_IN_1_2 or rel not in b.files:
                continue
            with open(os.path.join(a.folder, rel), 'rb') as f1, open(os.path.join(b.folder, rel), 'rb') as f2:
                if f1.read() != f2.read():
                    fail('%s differs between the sets although FDT 1.2 does not change it' % rel)

    if len(sets) != 2:
        return 1

    samples = []
    for dirpath, dirnames, filenames in os.walk(SAMPLES):
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith('.xml'):
                samples.append(os.path.join(dirpath, name))
    if not samples:
        fail('no sample documents under %s' % SAMPLES)

    for path in samples:
        rel = os.path.relpath(path, SAMPLES)
        name = os.path.basename(path)
        in_reduction = os.path.basename(os.path.dirname(path)) == 'reduction'
        expected = (True, False) if in_reduction else EXPECTED.get(rel, (True, True))
        for version, want in zip(('1.2.1', '1.2'), expected):
            errors = validate(minidom.parse(path), sets[version])
            if want and errors:
                fail('%s must be valid FDT %s: %s' % (rel, version, '; '.join(errors)))
            elif not want and not errors:
                fail('%s must be invalid FDT %s, but validates' % (rel, version))
            else:
                ok('%s %s FDT %s%s' % (rel, 'valid' if want else 'invalid', version,
                                        '' if want else ' (%s)' % errors[0]))
        if in_reduction:
            if name not in REDUCTIONS:
                fail('%s: no reduction for this document' % rel)
                continue
            reducer, steps = REDUCTIONS[name]
            for left_out in steps:
                SKIP.clear()
                SKIP.add(left_out)
                partly = minidom.parse(path)
                reducer(partly)
                errors = validate(partly, sets['1.2'])
                if not errors:
                    fail('%s reduced without step %s must still be invalid FDT 1.2' % (rel, left_out))
                else:
                    ok('%s reduced without step %s: invalid FDT 1.2 (%s)' % (rel, left_out, errors[0]))
            SKIP.clear()
            doc = minidom.parse(path)
            reducer(doc)
            errors = validate(doc, sets['1.2'])
            if errors:
                fail('%s after the FDT 1.2 reduction must be valid FDT 1.2: %s' % (rel, '; '.join(errors)))
            else:
                ok('%s valid FDT 1.2 after the reduction' % rel)
            reduced = os.path.join(os.path.dirname(path), 'reduced', name)
            if os.path.exists(reduced):
                if not same_tree(doc, minidom.parse(reduced)):
                    fail('%s: reduced/%s is not what the reduction gives' % (rel, name))
                else:
                    ok('%s equals reduced/%s' % (rel, name))

    check_language_file(fail, ok)
    check_settings_file(fail, ok)

    print('%d problem(s)' % len(failures) if failures else 'all checks passed (%d samples)' % len(samples))
    return 1 if failures else 0


LANGUAGES = {'1033': 'en', '1031': 'de'}
LANGUAGE_KEYS = [
    'AUDIT_TRAIL_NOT_STARTED', 'DOWNLOAD_SERVICE_PROGRESS', 'DOWNLOAD_SERVICE_UNAPPLIED_DATA',
    'DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL', 'DTMCOREIMPL_DEVICE_IDENTITY_DLG_ERROR_MSG',
    'DTMCOREIMPL_DEVICE_IDENTITY_DLG_OK_MSG', 'DTMCOREIMPL_DEVICE_IDENTITY_DLG_TITLE',
    'DTMCOREIMPL_EDITACTION_RUN', 'DTMCOREIMPL_SHUTDOWN_THREAD', 'ID_CATEGORY_OF_DEVICE',
    'ID_MANUFACTURER', 'LOCKING_DATASET_FAILED_DOWNLOAD_PARAMETERS_NOT_PERFORMED',
    'LOCKING_DATASET_FAILED_UPLOAD_PARAMETERS_NOT_PERFORMED',
    'PERSISTENCE_SERVICE_ERROR_DATA_VERSION_MISMATCH', 'PERSISTENCE_SERVICE_ERROR_LOADING_DATA',
    'PERSISTENCE_SERVICE_ERROR_SAVING_DATA', 'POSTEDIT_ACTION_DEVICE_DISCONNECT',
    'PREEDIT_ACTION_DEVICE_DISCONNECT', 'UISERVICE_NONEXISTENT_PARAM', 'UISERVICE_NONEXISTENT_VIEW',
    'UISERVICE_UNKNOWN_ERROR', 'UISERVICE_UNKNOWN_FAIL', 'UNKNOWN_VIRTUAL_MEMORY',
    'UPLOAD_SERVICE_PROGRESS',
] + ['ERROR_TEXT_%d' % code for code in range(512, 584)]


def check_language_file(fail, ok):
    path = os.path.join(ROOT, 'NLS', 'Language.xml')
    doc = minidom.parse(path)
    languages = {}
    for lists in doc.getElementsByTagName('languages'):
        for lang in child_elements(lists, ('language',)):
            languages[lang.getAttribute('lcid')] = lang.getAttribute('code')
    for lcid, code in LANGUAGES.items():
        if languages.get(lcid) != code:
            fail('Language.xml: language %s must have the code %s' % (lcid, code))
    keyed = [e for e in doc.getElementsByTagName('*') if e.hasAttribute('key')]
    keys = [e.getAttribute('key') for e in keyed]
    if len(keys) != len(set(keys)):
        fail('Language.xml: keys occur twice: %s' % sorted(k for k in set(keys) if keys.count(k) > 1))
    for code in LANGUAGES.values():
        table = {}
        for loc in doc.getElementsByTagName('locale'):
            if loc.getAttribute('code') == code and loc.parentNode.hasAttribute('key'):
                table[loc.parentNode.getAttribute('key')] = ''.join(
                    c.data for c in loc.childNodes if c.nodeType == Node.TEXT_NODE)
        for key in keys:
            if key not in table:
                fail('Language.xml: %s has no text in %s' % (key, code))
            elif not table[key] or table[key] != table[key].strip():
                fail('Language.xml: text of %s in %s is empty or has surrounding blanks' % (key, code))
        for key in LANGUAGE_KEYS:
            if key not in table:
                fail('Language.xml: the DTM looks up %s, which has no text in %s' % (key, code))
        ok('Language.xml: %d texts in %s' % (len(table), code))
    extra = sorted(set(keys) - set(LANGUAGE_KEYS))
    if extra:
        fail('Language.xml: keys that no part of the DTM looks up yet: %s' % extra)


def check_settings_file(fail, ok):
    doc = minidom.parse(os.path.join(ROOT, 'XML', 'DTMSettings.xml'))
    adds = {e.getAttribute('key'): e for e in doc.getElementsByTagName('add') if e.hasAttribute('key')}
    logger = adds.get('Logger')
    cyclic = adds.get('CyclicParameterReading')
    if logger is None or cyclic is None:
        fail('DTMSettings.xml: needs add elements with the keys Logger and CyclicParameterReading')
        return
    for name in ('LogLevel', 'LogFilename', 'Truncate'):
        if not logger.hasAttribute(name):
            fail('DTMSettings.xml: the Logger element lacks %s' % name)
    if logger.getAttribute('LogLevel') != '2':
        fail('DTMSettings.xml: the default log level is 2')
    if '\\' in logger.getAttribute('LogFilename') or "'" in logger.getAttribute('LogFilename'):
        fail('DTMSettings.xml: LogFilename must be a plain file name')
    if cyclic.getAttribute('TimeInterval') != '10000':
        fail('DTMSettings.xml: the default TimeInterval is 10000')
    ok('DTMSettings.xml: logger and cyclic reading settings present')


def same_tree(a, b):
    """Element names, attributes and text equal, in order; namespace declarations and
    whitespace between elements ignored."""
    def norm(e):
        attrs = sorted((x.name, x.value) for x in (e.attributes.item(i) for i in range(e.attributes.length))
                       if x.namespaceURI != XMLNS_NS)
        text = ''.join(c.data for c in e.childNodes if c.nodeType == Node.TEXT_NODE).strip()
        return (e.namespaceURI, e.localName, attrs, text, [norm(c) for c in elements_of(e)])
    return norm(a.documentElement) == norm(b.documentElement)


if __name__ == '__main__':
    sys.exit(main())
